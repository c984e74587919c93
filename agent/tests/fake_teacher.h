// The teacher's side of the wire, just enough to test the simulator
// against: a listening socket on 127.0.0.1, connections that read and write
// cipher lines and raw frame bytes, and the discovery port. Every wait has
// a time limit. POSIX only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

class TeacherConnection {
 public:
  explicit TeacherConnection(int fd) : fd_(fd) {}
  ~TeacherConnection();
  TeacherConnection(TeacherConnection&& other) noexcept;
  TeacherConnection(const TeacherConnection&) = delete;
  TeacherConnection& operator=(const TeacherConnection&) = delete;

  std::string PeerAddress() const;

  // The teacher's opening: "XHKEY key" under the initial key, then its send key.
  void SendKey(const std::wstring& key);
  // A line under the current send key.
  void Send(const std::wstring& command, const std::wstring& argument = L"");
  void SendBytes(const std::string& bytes);

  // The next line's hex text, without CR LF; none when nothing came in time
  // or the connection closed.
  std::optional<std::string> ReadLine(int ms);
  // The next line decrypted with the current receive key; an "XHKEY" line
  // switches that key, as the teacher does.
  std::optional<std::wstring> ReadPlain(int ms);
  std::optional<std::string> ReadBytes(std::size_t count, int ms);
  // True when the peer closes within ms (any data before is dropped).
  bool ClosedWithin(int ms);
  // True when nothing at all arrives within ms.
  bool SilentFor(int ms);
  void Close();

  std::wstring ReceiveKey;
  std::wstring SendKeyText;

 private:
  bool Fill(int ms);  // more bytes into buffer_; false at the deadline or EOF
  int fd_;
  std::string buffer_;
  bool closed_ = false;
};

class FakeTeacher {
 public:
  // Listens on 127.0.0.1 at an ephemeral port (or the one given).
  explicit FakeTeacher(std::uint16_t port = 0);
  ~FakeTeacher();
  std::uint16_t Port() const { return port_; }
  std::optional<TeacherConnection> Accept(int ms);

  // The discovery side: a UDP socket on 127.0.0.1 at the same port.
  bool OpenDiscovery();
  // The next datagram and its sender.
  std::optional<std::string> ReceiveDatagram(int ms, std::string& fromAddress);
  void Answer(const std::string& toAddress, std::uint16_t toPort);

 private:
  int listen_ = -1;
  int udp_ = -1;
  std::uint16_t port_ = 0;
};
