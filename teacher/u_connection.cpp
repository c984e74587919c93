#include "teacher/u_connection.h"

#include "shared/tqxh2.h"

bool SendCommand(net::TcpConnection* connection, const std::wstring& command, const std::wstring& argument) {
  TContextExt* context = ContextOf(connection);
  if (!context) return false;
  try {
    const std::wstring hex = EncryptText(PlainLine(command, argument), context->SendKey);
    connection->WriteLine(std::string(hex.begin(), hex.end()));
    return true;
  } catch (...) {
    return false;
  }
}
