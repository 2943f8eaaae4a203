// Peer library speed against its baselines, each pair in one run on loopback:
//   datagram round trip (163 bytes)            vs a raw UDP ping-pong over the same sockets
//   connection set-up to the first stream byte vs a TLS 1.3 handshake over TCP (GnuTLS)
//   bulk stream throughput                     vs a TLS 1.3 stream over TCP (GnuTLS)
//   datagram round trip through the service's packet relay vs direct
// The far peer runs on its own thread in every case.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include <QCoreApplication>
#include <QThread>
#include <QUdpSocket>

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include "p2p/detail/endpoint_core.h"
#include "p2p/endpoint.h"
#include "tests/p2p/p2p_test_support.h"
#include "tests/support/service_process.h"

namespace vora::p2p {
namespace {

using test::run;

const QByteArray kTalk = "vora-talk/1";
const QByteArray kPhone = "vora-phone/1";
constexpr int kRoundTripsPerBatch = 200;
constexpr qsizetype kAudioPacket = 163;
constexpr qsizetype kBulkBytes = 32 * 1024 * 1024;
constexpr qsizetype kWriteChunk = 64 * 1024;

// CPU seconds (user and system) of the whole process, both peers included. On a busy machine
// wall-clock figures mostly measure waiting for a core; CPU per unit of work does not.
double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

class CpuMeter {
 public:
  CpuMeter() : start_(processCpuSeconds()) {}
  double seconds() const { return processCpuSeconds() - start_; }

 private:
  double start_;
};

void reportRoundTrips(benchmark::State& state, const CpuMeter& cpu) {
  const auto trips = static_cast<double>(state.iterations() * kRoundTripsPerBatch);
  state.SetItemsProcessed(state.iterations() * kRoundTripsPerBatch);
  state.counters["us_per_round_trip"] =
      benchmark::Counter(trips / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["cpu_us_per_round_trip"] = cpu.seconds() * 1e6 / trips;
}

void reportBulk(benchmark::State& state, const CpuMeter& cpu) {
  const auto bytes = static_cast<double>(state.iterations() * kBulkBytes);
  state.SetBytesProcessed(state.iterations() * kBulkBytes);
  state.counters["MiB_per_cpu_s"] = bytes / (1024.0 * 1024.0) / cpu.seconds();
}

// Runs `f` on a thread with its own Qt event loop, waiting for it to finish.
class LoopThread {
 public:
  LoopThread() {
    thread_.start();
    ctx_ = new QObject;
    ctx_->moveToThread(&thread_);
  }
  ~LoopThread() {
    call([this] { delete ctx_; });
    thread_.quit();
    thread_.wait();
  }
  void call(const std::function<void()>& f) {
    QMetaObject::invokeMethod(ctx_, f, Qt::BlockingQueuedConnection);
  }

 private:
  QThread thread_;
  QObject* ctx_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The far QUIC peer: echoes datagrams (phone); on talk streams answers a probe ('P') with one
// byte at once and a bulk upload ('B') with one byte after its end.

QCoro::Task<void> serveStream(BiStream s) {
  try {
    auto first = co_await s.recv.read();
    if (!first || first->isEmpty()) co_return;
    if ((*first)[0] == 'P') {
      co_await s.send.writeAll("!");
      s.send.finish();
      co_return;
    }
    while (co_await s.recv.read()) {
    }
    co_await s.send.writeAll("!");
    s.send.finish();
  } catch (const Error&) {
  }
}

class QuicPeer {
 public:
  explicit QuicPeer(QUrl relayUrl = {}) {
    loop_.call([this, relayUrl] {
      EndpointOptions o;
      o.alpns = {kTalk, kPhone};
      o.relayUrl = relayUrl;
      ep_ = Endpoint::bind(std::move(o));
      router_ = std::make_unique<Router>(*ep_);
      router_->accept(kPhone, [](Connection c) -> QCoro::Task<void> {
        try {
          for (;;) c.sendDatagram(co_await c.readDatagram());
        } catch (const Error&) {
        }
      });
      router_->accept(kTalk, [](Connection c) -> QCoro::Task<void> {
        try {
          for (;;) serveStream(co_await c.acceptBi());
        } catch (const Error&) {
        }
      });
      router_->spawn();
      EndpointAddr a = ep_->address();
      // Loopback only, so every attempt takes the same path.
      a.direct = {SocketAddr::v4({127, 0, 0, 1}, ep_->port())};
      addr_ = a;
    });
  }
  ~QuicPeer() {
    loop_.call([this] {
      router_.reset();
      ep_.reset();
    });
  }
  const EndpointAddr& addr() const { return addr_; }

 private:
  LoopThread loop_;
  std::unique_ptr<Endpoint> ep_;
  std::unique_ptr<Router> router_;
  EndpointAddr addr_;
};

std::unique_ptr<Endpoint> localEndpoint() {
  EndpointOptions o;
  o.alpns = {kTalk, kPhone};
  return Endpoint::bind(std::move(o));
}

// ---------------------------------------------------------------------------------------------
// Datagram round trip

QCoro::Task<void> datagramPingPong(Connection c, int count) {
  const QByteArray packet(kAudioPacket, 'a');
  for (int i = 0; i < count; ++i) {
    c.sendDatagram(packet);
    co_await c.readDatagram();
  }
}

void BM_DatagramRoundTrip_Quic(benchmark::State& state) {
  QuicPeer peer;
  auto ep = localEndpoint();
  Connection c = run(ep->connect(peer.addr(), kPhone));
  run(datagramPingPong(c, 50));  // warm-up
  CpuMeter cpu;
  for (auto _ : state) run(datagramPingPong(c, kRoundTripsPerBatch));
  reportRoundTrips(state, cpu);
  c.close(0, "done");
}
BENCHMARK(BM_DatagramRoundTrip_Quic)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both ends read and write with QUdpSocket on a Qt event loop, like the QUIC endpoint.
class UdpEcho {
 public:
  UdpEcho() {
    loop_.call([this] {
      socket_ = new QUdpSocket;
      socket_->bind(QHostAddress::LocalHost, 0);
      port_ = socket_->localPort();
      QObject::connect(socket_, &QUdpSocket::readyRead, [s = socket_] {
        char buf[2048];
        QHostAddress from;
        quint16 port = 0;
        while (s->hasPendingDatagrams()) {
          const qint64 n = s->readDatagram(buf, sizeof buf, &from, &port);
          if (n >= 0) s->writeDatagram(buf, n, from, port);
        }
      });
    });
  }
  ~UdpEcho() {
    loop_.call([this] { delete socket_; });
  }
  quint16 port() const { return port_; }

 private:
  LoopThread loop_;
  QUdpSocket* socket_ = nullptr;
  quint16 port_ = 0;
};

void udpPingPong(QUdpSocket& s, quint16 port, int count) {
  const QByteArray packet(kAudioPacket, 'a');
  int left = count;
  QEventLoop loop;
  auto conn = QObject::connect(&s, &QUdpSocket::readyRead, [&] {
    char buf[2048];
    while (s.hasPendingDatagrams()) {
      s.readDatagram(buf, sizeof buf);
      if (--left == 0) {
        loop.quit();
        return;
      }
      s.writeDatagram(packet, QHostAddress::LocalHost, port);
    }
  });
  s.writeDatagram(packet, QHostAddress::LocalHost, port);
  loop.exec();
  QObject::disconnect(conn);
}

void BM_DatagramRoundTrip_RawUdp(benchmark::State& state) {
  UdpEcho echo;
  QUdpSocket s;
  s.bind(QHostAddress::LocalHost, 0);
  udpPingPong(s, echo.port(), 50);
  CpuMeter cpu;
  for (auto _ : state) udpPingPong(s, echo.port(), kRoundTripsPerBatch);
  reportRoundTrips(state, cpu);
}
BENCHMARK(BM_DatagramRoundTrip_RawUdp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same round trip with every packet through the service's packet relay (the real
// vora-service from VORA_SERVICE_BIN, on loopback), next to the direct one above.
void BM_DatagramRoundTrip_QuicRelay(benchmark::State& state) {
  vora::test::ServiceProcess service;
  if (!service.start()) {
    state.SkipWithError(("no relay: " + service.error()).c_str());
    return;
  }
  const QUrl relayUrl = relayUrlForService(QUrl(QString::fromStdString(service.baseUrl())));
  QuicPeer peer(relayUrl);
  EndpointOptions o;
  o.alpns = {kTalk, kPhone};
  o.relayUrl = relayUrl;
  auto ep = Endpoint::bind(std::move(o));
  EndpointAddr viaRelay = peer.addr();
  viaRelay.direct.clear();
  Connection c = run(ep->connect(viaRelay, kPhone));
  run(datagramPingPong(c, 50));
  CpuMeter cpu;
  for (auto _ : state) run(datagramPingPong(c, kRoundTripsPerBatch));
  reportRoundTrips(state, cpu);
  c.close(0, "done");
}
BENCHMARK(BM_DatagramRoundTrip_QuicRelay)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// Connection set-up: connect, handshake, first stream byte there and one byte back.

QCoro::Task<void> connectAndProbe(Endpoint* ep, EndpointAddr addr) {
  Connection c = co_await ep->connect(addr, kTalk);
  BiStream s = co_await c.openBi();
  co_await s.send.writeAll("P");
  co_await s.recv.read(1);
  c.close(0, "done");
}

void BM_ConnectionSetup_Quic(benchmark::State& state) {
  QuicPeer peer;
  auto ep = localEndpoint();
  run(connectAndProbe(ep.get(), peer.addr()));
  CpuMeter cpu;
  for (auto _ : state) run(connectAndProbe(ep.get(), peer.addr()));
  state.counters["cpu_us_per_setup"] = cpu.seconds() * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ConnectionSetup_Quic)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// TLS 1.3 over TCP with GnuTLS, raw Ed25519 keys on both sides (the same credentials and
// priorities the QUIC endpoint uses).

int acceptAnyEd25519(gnutls_session_t) { return 0; }

gnutls_session_t tlsSession(bool server, int fd, const detail::TlsIdentity& id) {
  gnutls_session_t s = nullptr;
  gnutls_init(&s, (server ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_ENABLE_RAWPK);
  gnutls_priority_set_direct(s, detail::kTlsPriority, nullptr);
  gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, id.credentials());
  gnutls_session_set_verify_function(s, acceptAnyEd25519);
  if (server) gnutls_certificate_server_set_request(s, GNUTLS_CERT_REQUIRE);
  gnutls_transport_set_int(s, fd);
  int rv;
  do {
    rv = gnutls_handshake(s);
  } while (rv < 0 && !gnutls_error_is_fatal(rv));
  if (rv < 0) throw std::runtime_error(std::string("TLS handshake: ") + gnutls_strerror(rv));
  return s;
}

bool recvAll(gnutls_session_t s, char* buf, size_t n) {
  while (n > 0) {
    const ssize_t r = gnutls_record_recv(s, buf, n);
    if (r == GNUTLS_E_AGAIN || r == GNUTLS_E_INTERRUPTED) continue;
    if (r <= 0) return false;
    buf += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

void sendAll(gnutls_session_t s, const char* buf, size_t n) {
  while (n > 0) {
    const ssize_t r = gnutls_record_send(s, buf, n);
    if (r == GNUTLS_E_AGAIN || r == GNUTLS_E_INTERRUPTED) continue;
    if (r <= 0) throw std::runtime_error("TLS send failed");
    buf += r;
    n -= static_cast<size_t>(r);
  }
}

// Serves one connection at a time: 'P' gets one byte back at once; 'B' with an 8-byte length
// gets one byte back after that many bytes.
class TlsServer {
 public:
  TlsServer() : id_(SecretKey::generate()) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listener_, 16);
    socklen_t len = sizeof sa;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TlsServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  uint16_t port() const { return port_; }

 private:
  void serve() {
    std::vector<char> buf(256 * 1024);
    while (!stop_) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) break;
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      try {
        gnutls_session_t s = tlsSession(true, fd, id_);
        char kind = 0;
        if (recvAll(s, &kind, 1)) {
          if (kind == 'B') {
            uint64_t left = 0;
            recvAll(s, reinterpret_cast<char*>(&left), sizeof left);
            while (left > 0) {
              const ssize_t r = gnutls_record_recv(s, buf.data(), std::min<uint64_t>(left, buf.size()));
              if (r <= 0) break;
              left -= static_cast<uint64_t>(r);
            }
          }
          sendAll(s, "!", 1);
        }
        gnutls_bye(s, GNUTLS_SHUT_WR);
        gnutls_deinit(s);
      } catch (const std::exception&) {
      }
      ::close(fd);
    }
  }

  detail::TlsIdentity id_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int tcpConnect(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) throw std::runtime_error("connect");
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void BM_ConnectionSetup_TlsTcp(benchmark::State& state) {
  TlsServer server;
  detail::TlsIdentity id(SecretKey::generate());
  CpuMeter cpu;
  for (auto _ : state) {
    const int fd = tcpConnect(server.port());
    gnutls_session_t s = tlsSession(false, fd, id);
    sendAll(s, "P", 1);
    char back = 0;
    recvAll(s, &back, 1);
    gnutls_bye(s, GNUTLS_SHUT_WR);
    gnutls_deinit(s);
    ::close(fd);
  }
  state.counters["cpu_us_per_setup"] = cpu.seconds() * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ConnectionSetup_TlsTcp)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// Bulk stream: 32 MiB in 64 KiB writes, read by the peer in chunks of at most 4096 bytes (QUIC)
// or 256 KiB (TLS, the most a record read gives is 16 KiB).

QCoro::Task<void> upload(Connection c, QByteArray chunk, qsizetype total) {
  BiStream s = co_await c.openBi();
  co_await s.send.writeAll("B");
  for (qsizetype sent = 0; sent < total; sent += chunk.size()) co_await s.send.writeAll(chunk);
  s.send.finish();
  co_await s.recv.read(1);
}

void BM_BulkStream_Quic(benchmark::State& state) {
  QuicPeer peer;
  auto ep = localEndpoint();
  Connection c = run(ep->connect(peer.addr(), kTalk));
  const QByteArray chunk(kWriteChunk, 'b');
  CpuMeter cpu;
  for (auto _ : state) run(upload(c, chunk, kBulkBytes), 120000);
  reportBulk(state, cpu);
  c.close(0, "done");
}
BENCHMARK(BM_BulkStream_Quic)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_BulkStream_TlsTcp(benchmark::State& state) {
  TlsServer server;
  detail::TlsIdentity id(SecretKey::generate());
  const std::vector<char> chunk(kWriteChunk, 'b');
  CpuMeter cpu;
  for (auto _ : state) {
    const int fd = tcpConnect(server.port());
    gnutls_session_t s = tlsSession(false, fd, id);
    sendAll(s, "B", 1);
    const uint64_t total = kBulkBytes;
    sendAll(s, reinterpret_cast<const char*>(&total), sizeof total);
    for (qsizetype sent = 0; sent < kBulkBytes; sent += kWriteChunk) sendAll(s, chunk.data(), chunk.size());
    char back = 0;
    recvAll(s, &back, 1);
    gnutls_bye(s, GNUTLS_SHUT_WR);
    gnutls_deinit(s);
    ::close(fd);
  }
  reportBulk(state, cpu);
}
BENCHMARK(BM_BulkStream_TlsTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace vora::p2p

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  vora::p2p::initRuntime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
