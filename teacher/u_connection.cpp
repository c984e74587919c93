/*
 * Converts between program text and the agent's wire characters, and sends encrypted command lines
 * over a pupil's connection. It also bounds the set of connections that have not yet named
 * themselves. TSilentConnections keeps a list in arrival order plus a map from connection to its
 * list position, so removal and eviction of the oldest both avoid a search; one mutex guards both.
 */
#include "teacher/u_connection.h"

#include "shared/tqutils_win.h"
#include "shared/tqxh2.h"

std::wstring TextFromAgent(const std::wstring& wireChars) { return TextFromAnsi(CharBytes(wireChars)); }

std::wstring TextForAgent(const std::wstring& text) { return ByteChars(AnsiText(text)); }

bool SendCommand(net::TcpConnection* connection, const std::wstring& command, const std::wstring& argument) {
  TContextExt* context = ContextOf(connection);
  if (!context) return false;
  try {
    // The line becomes ANSI bytes before encrypting, and the hex result goes out as bytes; an
    // exception from conversion, encryption or writing turns into false.
    const std::wstring hex = EncryptText(TextForAgent(PlainLine(command, argument)), context->SendKey);
    connection->WriteLine(CharBytes(hex));
    return true;
  } catch (...) {
    return false;
  }
}

void TSilentConnections::Add(net::TcpConnection& connection) {
  std::lock_guard lock(mutex_);
  // A second Add for the same connection keeps its original place in the order.
  if (places_.count(&connection)) return;
  places_[&connection] = order_.insert(order_.end(), &connection);
  // With 256 already held, the 257th Add evicts the front, longest-silent entry.
  if (order_.size() <= kMaxSilent) return;
  net::TcpConnection* oldest = order_.front();
  order_.pop_front();
  places_.erase(oldest);
  // Its own thread ends it and tells the main thread, as for a peer that left.
  oldest->Disconnect();
}

void TSilentConnections::Remove(net::TcpConnection& connection) {
  std::lock_guard lock(mutex_);
  const auto place = places_.find(&connection);
  if (place == places_.end()) return;
  order_.erase(place->second);
  places_.erase(place);
}
