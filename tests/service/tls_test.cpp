// Rooms over the service's own TLS: the room's frames, the WebSocket layer's control frames
// (pong, close) and a welcome larger than one TLS record share the connection's one outbox.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

namespace ssl = boost::asio::ssl;

// A self-signed certificate and its key, written as PEM files into `dir`.
bool writeCertificate(const std::filesystem::path& dir) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    ok = X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    FILE* c = std::fopen((dir / "cert.pem").c_str(), "w");
    FILE* k = std::fopen((dir / "key.pem").c_str(), "w");
    ok = c && k && PEM_write_X509(c, cert) && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    if (c) std::fclose(c);
    if (k) std::fclose(k);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

// A room member over TLS whose reads wait at most a given time.
class TlsMember {
 public:
  bool connect(uint16_t port) {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), ec);
    if (!ec) ws_.next_layer().handshake(ssl::stream_base::client, ec);
    if (!ec) ws_.handshake("127.0.0.1:" + std::to_string(port), "/v1/room", ec);
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong) ++pongs;
    });
    return !ec;
  }

  bool send(const Json& j) {
    beast::error_code ec;
    ws_.write(boost::asio::buffer(j.dump()), ec);
    return !ec;
  }

  bool ping() {
    beast::error_code ec;
    ws_.ping({}, ec);
    return !ec;
  }

  // The next frame of this type, skipping others; null on time-out or once the connection ended.
  std::optional<Json> readType(const std::string& type) {
    for (;;) {
      beast::flat_buffer buffer;
      if (!await([&](auto done) { ws_.async_read(buffer, done); })) return std::nullopt;
      auto j = jr::parse(beast::buffers_to_string(buffer.data()));
      if (j && j->is_object() && jr::textOr(*j, "type", "") == type) return j;
    }
  }

  // Sends the close and waits for the service's answer.
  bool close() {
    return await([&](auto done) { ws_.async_close(websocket::close_code::normal, done); });
  }

  // Reads until the connection ends; the service's close code.
  unsigned closeCodeOnceClosed() {
    beast::flat_buffer buffer;
    while (await([&](auto done) { ws_.async_read(buffer, done); })) buffer.clear();
    return ws_.reason().code;
  }

  int pongs = 0;

 private:
  // Runs one operation for at most ten seconds; true when it ended without an error.
  template <class Start>
  bool await(Start start) {
    bool finished = false;
    beast::error_code result;
    start([&](beast::error_code ec, auto&&...) {
      finished = true;
      result = ec;
    });
    ioc_.restart();
    ioc_.run_for(std::chrono::seconds(10));
    return finished && !result;
  }

  boost::asio::io_context ioc_;
  ssl::context tls_{ssl::context::tls_client};
  websocket::stream<beast::ssl_stream<tcp::socket>> ws_{ioc_, tls_};
};

class RoomsOverTls : public ServiceFixture {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vora-tls-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    ASSERT_TRUE(writeCertificate(dir_));
    ServiceProcess::Options options;
    options.env = {{"VORA_SERVICE_TLS_CERT", (dir_ / "cert.pem").string()},
                   {"VORA_SERVICE_TLS_KEY", (dir_ / "key.pem").string()}};
    startService(std::move(options));
  }
  void TearDown() override {
    ServiceFixture::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static Json join(const std::string& guest) {
    return {{"type", "join"}, {"room", "tls-room"}, {"name", "Guest"}, {"guest", guest},
            {"lat", 11.55}, {"lng", 104.92}, {"radius", 10}, {"face", "anon"}};
  }

  std::filesystem::path dir_;
};

TEST_F(RoomsOverTls, FramesPongsAndClosesShareTheConnection) {
  TlsMember a, b;
  ASSERT_TRUE(a.connect(service().port()));
  ASSERT_TRUE(b.connect(service().port()));
  ASSERT_TRUE(a.send(join("guest-00000001")));
  ASSERT_TRUE(a.readType("welcome"));
  ASSERT_TRUE(b.send(join("guest-00000002")));
  ASSERT_TRUE(b.readType("welcome"));

  // A ping between two says: its pong comes back in order, among the room's entries.
  const std::string text(900, 'x');
  constexpr int kSays = 25;  // within a member's burst of says
  for (int i = 0; i < kSays; ++i) {
    if (i == 1) {
      ASSERT_TRUE(a.ping());
    }
    ASSERT_TRUE(a.send({{"type", "say"}, {"kind", "text"}, {"text", text + std::to_string(i)},
                        {"id", "m" + std::to_string(i)}}));
  }
  for (int i = 0; i < kSays; ++i) {
    auto e = b.readType("entry");
    ASSERT_TRUE(e) << i;
    EXPECT_EQ((*e)["id"], "m" + std::to_string(i));
  }
  for (int i = 0; i < kSays; ++i) ASSERT_TRUE(a.readType("entry")) << i;
  EXPECT_EQ(a.pongs, 1);

  // A welcome of some 25 KB spans more than one TLS record.
  TlsMember c;
  ASSERT_TRUE(c.connect(service().port()));
  ASSERT_TRUE(c.send(join("guest-00000003")));
  auto welcome = c.readType("welcome");
  ASSERT_TRUE(welcome);
  EXPECT_EQ((*welcome)["log"].size(), static_cast<size_t>(kSays));

  // The member's close is answered; the service's own close reaches the others.
  EXPECT_TRUE(a.close());
  service().stop();
  EXPECT_EQ(b.closeCodeOnceClosed(), 1001u);
  EXPECT_EQ(c.closeCodeOnceClosed(), 1001u);
}

}  // namespace
}  // namespace vora::test
