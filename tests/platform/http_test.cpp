/*
 * Runs platform::http_get against servers started by the tests themselves and checks that it
 * yields either a complete body or no value. Most cases use the paths of a FixtureSite, varying
 * the HttpLimits passed in, while the certificate case starts its own TLS server on a thread.
 * Results go through as_text, so a refusal compares as plain text.
 */
#include "platform/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/child.h"
#include "support/fixture_site.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

std::string as_text(const std::optional<std::vector<unsigned char>>& body) {
  // An empty body gives an empty string, so it stays distinct from no body at all.
  return body ? std::string(body->begin(), body->end()) : "(absent)";
}

}  // namespace

TEST(HttpGet, GivesTheWholeBodyOfASuccessAndNothingOfAFailure) {
  test_support::FixtureSite site;
  const std::string jpeg =
      test_support::read_bytes(test_support::fixture_media().dir / "basic.jpg");
  EXPECT_EQ(as_text(platform::http_get(site.url("/thumbs/basic.jpg"))), jpeg);
  EXPECT_EQ(as_text(platform::http_get(site.url("/thumbs/redirect"))), jpeg);
  EXPECT_EQ(as_text(platform::http_get(site.url("/thumbs/missing.jpg"))), "(absent)");
  EXPECT_EQ(as_text(platform::http_get(site.url("/thumbs/loop"))), "(absent)");
  EXPECT_EQ(as_text(platform::http_get(site.url("/members/video"))), "(absent)");  // 403
  EXPECT_EQ(as_text(platform::http_get(site.url("/thumbs/huge"))), "(absent)");    // over the cap
  platform::HttpLimits small;
  // One byte less than the file that was just fetched whole, so only the cap can explain the
  // refusal.
  small.max_body = jpeg.size() - 1;
  EXPECT_EQ(as_text(platform::http_get(site.url("/thumbs/basic.jpg"), small)), "(absent)");
  EXPECT_EQ(as_text(platform::http_get("file:///etc/hostname")), "(absent)");
  EXPECT_EQ(as_text(platform::http_get("http://127.0.0.1:1/nothing")), "(absent)");
}

TEST(HttpGet, AServerThatNeverAnswersIsGivenUpAfterTheWaitLimit) {
  test_support::FixtureSite site;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(as_text(platform::http_get(site.url("/thumbs/never"))), "(absent)");
  auto took = std::chrono::steady_clock::now() - started;
  // The lower bound shows that the client really waited instead of failing at once for some other
  // reason.
  EXPECT_GE(took, 9s);
  EXPECT_LT(took, 20s);
}

// A body that keeps coming, never silent for the wait limit, is given up at
// the limit on the whole; a slow one that ends within it is read whole.
TEST(HttpGet, ABodyThatTricklesOnIsGivenUpAtTheLimitOnTheWhole) {
  test_support::FixtureSite site;
  platform::HttpLimits limits;
  // Only the limit on the whole changes. The silent server above takes at least 9 seconds to give
  // up, so ending under 8 here cannot come from the wait limit.
  limits.whole = 2s;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(as_text(platform::http_get(site.url("/thumbs/endless"), limits)), "(absent)");
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 8s);
  EXPECT_EQ(as_text(platform::http_get(site.url("/thumbs/trickle"))), "abcde");  // five seconds
}

TEST(HttpGet, ACertificateTheSystemDoesNotTrustGivesNothing) {
  test_support::TempDir dir;
  const std::string key = (dir.path() / "key.pem").string();
  const std::string cert = (dir.path() / "cert.pem").string();
  // The certificate is signed by its own key, so no authority of the system vouches for it. The
  // key is left without a passphrase so that the server can load it unattended.
  test_support::Child openssl({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                               "-subj", "/CN=127.0.0.1", "-days", "1", "-keyout", key, "-out",
                               cert});
  ASSERT_EQ(openssl.wait_for(60s), 0) << openssl.err();
  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/thumb.jpg", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("picture", "image/jpeg");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&server] { server.listen_after_bind(); });
  std::string got =
      as_text(platform::http_get("https://127.0.0.1:" + std::to_string(port) + "/thumb.jpg"));
  // The server itself works for a client that does not check the certificate.
  httplib::SSLClient unchecked("127.0.0.1", port);
  unchecked.enable_server_certificate_verification(false);
  httplib::Result answer = unchecked.Get("/thumb.jpg");
  // The thread is joined before the results are checked: a failing ASSERT returns from the test,
  // and destroying a thread that is still joinable ends the process.
  server.stop();
  serving.join();
  EXPECT_EQ(got, "(absent)");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "picture");
}
