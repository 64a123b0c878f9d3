// The request handling without sockets: access, methods, paths, ids, limits.
#include "server/request_router.h"

#include <gtest/gtest.h>

#include <map>

#include "server/access_token.h"
#include "server/camera_server.h"
#include "server/serve_address.h"

namespace server {
namespace {

class FakeBackend final : public IRouterBackend {
 public:
  std::optional<std::string> StateJson() override {
    if (!stateAnswers) return std::nullopt;
    return std::string("{\"frozen\": false}");
  }
  std::string LayoutJson() override { return "{\"controls\": []}"; }
  ControlOutcome RunControlEvent(ControlEvent event, int id, std::uintptr_t client) override {
    calls.push_back({event, id, client});
    return outcome;
  }
  std::optional<std::string> SnapshotJpeg() override {
    return picture ? std::optional<std::string>("\xFF\xD8jpeg") : std::nullopt;
  }
  std::optional<std::string> SnapshotBmp() override {
    return picture ? std::optional<std::string>("BMbmp") : std::nullopt;
  }
  std::optional<Asset> FindAsset(std::string_view path) override {
    if (path == "/") return Asset{"text/html", "<html>"};
    if (path == "/img/panel.png") return Asset{"image/png", "png"};
    if (path == "/app.js") return Asset{"text/javascript", "'use strict';"};
    return std::nullopt;
  }

  std::optional<ScanStatus> ScanState() override {
    if (!stateAnswers) return std::nullopt;
    return scan;
  }
  ScanOutcome RunScanAction(ScanAction action) override {
    scanActions.push_back(action);
    return scanOutcome;
  }

  struct Call {
    ControlEvent event;
    int id;
    std::uintptr_t client;
  };
  std::vector<Call> calls;
  ControlOutcome outcome;
  ScanStatus scan;
  ScanOutcome scanOutcome;
  std::vector<ScanAction> scanActions;
  bool picture = true;
  bool stateAnswers = true;
};

// As the page sends it: to the server's own address, buttons with the
// page's action header.
HttpRequest Request(std::string method, std::string path) {
  HttpRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.headers.emplace_back("Host", "127.0.0.1:8400");
  if (request.method == "POST") request.headers.emplace_back("X-Tavrocam", "1");
  return request;
}

std::optional<std::string> HeaderOf(const HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return std::nullopt;
}

class RouterTest : public ::testing::Test {
 protected:
  HttpResponse Route(const HttpRequest& request) { return RouteRequest(request, backend, config); }
  FakeBackend backend;
  RouterConfig config{.token = {}, .site = {.boundHost = "127.0.0.1", .port = 8400, .tls = false, .extraHosts = {}}};
};

TEST_F(RouterTest, ServesEveryGetEndpointWithItsType) {
  const std::map<std::string, std::string> types = {{"/", "text/html"},
                                                    {"/api/state", "application/json"},
                                                    {"/api/layout", "application/json"},
                                                    {"/snapshot.jpg", "image/jpeg"},
                                                    {"/snapshot.bmp", "image/bmp"},
                                                    {"/img/panel.png", "image/png"}};
  for (const auto& [path, type] : types) {
    const HttpResponse response = Route(Request("GET", path));
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.contentType, type) << path;
    EXPECT_FALSE(response.body.empty()) << path;
  }
  const HttpResponse stream = Route(Request("GET", "/stream.mjpg"));
  EXPECT_TRUE(stream.stream);
  // A HEAD of the endless stream answers with headers only.
  const HttpResponse head = Route(Request("HEAD", "/stream.mjpg"));
  EXPECT_FALSE(head.stream);
  EXPECT_EQ(head.contentType.rfind("multipart/x-mixed-replace", 0), 0u);
  // The H.264 stream beside it, under the same token as every other path.
  EXPECT_TRUE(Route(Request("GET", "/stream.mp4")).mp4);
  EXPECT_FALSE(stream.mp4);
  const HttpResponse mp4Head = Route(Request("HEAD", "/stream.mp4"));
  EXPECT_FALSE(mp4Head.stream);
  EXPECT_EQ(mp4Head.contentType, "video/mp4");
  EXPECT_EQ(Route(Request("POST", "/stream.mp4")).status, 405);
  config.token = "correct-horse-battery";
  EXPECT_EQ(Route(Request("GET", "/stream.mp4")).status, 401);
}

// The page runs only its own files, and a browser never mixes a cached
// script with a newer page; only the images, named by content, are kept.
TEST_F(RouterTest, ThePageComesWithItsPolicyAndOnlyImagesAreCached) {
  const HttpResponse page = Route(Request("GET", "/"));
  const auto policy = HeaderOf(page, "Content-Security-Policy");
  ASSERT_TRUE(policy);
  EXPECT_EQ(policy->rfind("default-src 'self'", 0), 0u) << *policy;
  EXPECT_EQ(policy->find("unsafe-inline"), std::string::npos) << *policy;
  EXPECT_EQ(HeaderOf(page, "Cache-Control"), "no-store");
  EXPECT_EQ(HeaderOf(Route(Request("GET", "/app.js")), "Cache-Control"), "no-store");
  EXPECT_EQ(HeaderOf(Route(Request("GET", "/img/panel.png")), "Cache-Control"), "max-age=3600");
}

TEST_F(RouterTest, NoCrossOriginHeadersAnywhere) {
  for (const char* path : {"/", "/api/state", "/snapshot.jpg", "/nowhere"}) {
    HttpRequest request = Request("GET", path);
    request.headers.emplace_back("Origin", "http://elsewhere.example");
    for (const auto& [key, value] : Route(request).headers)
      EXPECT_EQ(key.find("Access-Control"), std::string::npos) << path << " " << key;
  }
}

TEST_F(RouterTest, UnknownPathsMethodsAndIdsGetJsonErrors) {
  const auto expectError = [&](const HttpRequest& request, int status) {
    const HttpResponse response = Route(request);
    EXPECT_EQ(response.status, status) << request.method << " " << request.path;
    EXPECT_EQ(response.contentType, "application/json");
    EXPECT_EQ(response.body.rfind("{\"error\": \"", 0), 0u) << response.body;
  };
  expectError(Request("GET", "/nowhere"), 404);
  expectError(Request("GET", "/snapshot.png"), 404);
  expectError(Request("GET", "/../etc/passwd"), 404);
  expectError(Request("POST", "/api/state"), 405);
  expectError(Request("DELETE", "/"), 405);
  expectError(Request("GET", "/api/click/1047"), 405);
  expectError(Request("PUT", "/api/down/1050"), 405);
  // Ids that are not plain decimal numbers are unknown ids, not crashes.
  for (const char* id : {"", "abc", "+1047", "-1047", "1047x", "99999999999999999999", "10 47", "0x417"})
    expectError(Request("POST", std::string("/api/click/") + id), 404);
  expectError(Request("POST", "/api/press/1047"), 404);
  EXPECT_TRUE(backend.calls.empty());
  EXPECT_EQ(HeaderOf(Route(Request("POST", "/api/state")), "Allow"), "GET, HEAD");
  EXPECT_EQ(HeaderOf(Route(Request("GET", "/api/up/1050")), "Allow"), "POST");
}

TEST_F(RouterTest, ControlEventsReachTheBackendAndMapTheirOutcome) {
  HttpRequest request = Request("POST", "/api/down/1050");
  request.client = 77;
  EXPECT_EQ(Route(request).status, 200);
  ASSERT_EQ(backend.calls.size(), 1u);
  EXPECT_EQ(backend.calls[0].event, ControlEvent::Down);
  EXPECT_EQ(backend.calls[0].id, 1050);
  EXPECT_EQ(backend.calls[0].client, 77u);
  EXPECT_EQ(Route(Request("POST", "/api/up/1050")).body, "{\"id\": 1050, \"event\": \"up\", \"ok\": true}");

  using Kind = ControlOutcome::Kind;
  const std::pair<Kind, int> statuses[] = {{Kind::Ignored, 200},
                                           {Kind::UnknownId, 404},
                                           {Kind::DialogButton, 409},
                                           {Kind::Busy, 503},
                                           {Kind::Stopping, 503}};
  for (const auto& [kind, status] : statuses) {
    backend.outcome = {kind, "because \"quoted\""};
    const HttpResponse response = Route(Request("POST", "/api/click/1002"));
    EXPECT_EQ(response.status, status);
    EXPECT_NE(response.body.find("because \\\"quoted\\\""), std::string::npos) << response.body;
    if (kind == Kind::Ignored || kind == Kind::DialogButton) {
      EXPECT_NE(response.body.find("\"ok\": false"), std::string::npos);
    }
  }
}

TEST_F(RouterTest, ScanActionsMapTheirOutcomeAndTheDocumentComesFromItsFile) {
  EXPECT_EQ(Route(Request("GET", "/scan/latest.pdf")).status, 404);
  backend.scan = {.pageStates = {"done", "reading text"},
                  .pagesRead = 1,
                  .finishing = true,
                  .lastDocument = "/home/t/Pictures/Tavrocam/TAVROCAM_20261209_101500 \"a\".pdf",
                  .finishError = {}};
  const HttpResponse state = Route(Request("GET", "/api/scan"));
  EXPECT_EQ(state.body,
            "{\"pages\": 2, \"states\": [\"done\", \"reading text\"], \"read\": 1, \"finishing\": true, "
            "\"document\": \"TAVROCAM_20261209_101500__a_.pdf\", \"finish_error\": null}");
  EXPECT_EQ(HeaderOf(state, "Cache-Control"), "no-store");
  for (const char* method : {"GET", "HEAD"}) {
    const HttpResponse pdf = Route(Request(method, "/scan/latest.pdf"));
    EXPECT_EQ(pdf.file, backend.scan.lastDocument) << method;
    EXPECT_EQ(pdf.contentType, "application/pdf");
    EXPECT_EQ(HeaderOf(pdf, "Content-Disposition"), "inline; filename=\"TAVROCAM_20261209_101500__a_.pdf\"");
  }
  EXPECT_EQ(HeaderOf(Route(Request("POST", "/scan/latest.pdf")), "Allow"), "GET, HEAD");
  EXPECT_EQ(HeaderOf(Route(Request("GET", "/api/scan/finish")), "Allow"), "POST");
  EXPECT_EQ(Route(Request("POST", "/api/scan/rotate")).status, 404);
  EXPECT_TRUE(backend.scanActions.empty());

  using Kind = ScanOutcome::Kind;
  const std::pair<Kind, int> statuses[] = {{Kind::Done, 200},        {Kind::Started, 202}, {Kind::Refused, 409},
                                           {Kind::Unavailable, 404}, {Kind::Busy, 503},    {Kind::Stopping, 503}};
  for (const auto& [kind, status] : statuses) {
    backend.scanOutcome = {kind, "because \"quoted\"", backend.scan};
    const HttpResponse response = Route(Request("POST", "/api/scan/page"));
    EXPECT_EQ(response.status, status) << response.body;
    if (kind == Kind::Refused) {
      EXPECT_NE(response.body.find("\"ok\": false, \"error\": \"because"), std::string::npos);
    }
    if (status < 300) {
      EXPECT_NE(response.body.find("\"pages\": 2"), std::string::npos) << response.body;
    }
  }
  Route(Request("POST", "/api/scan/undo"));
  Route(Request("POST", "/api/scan/finish"));
  EXPECT_EQ(backend.scanActions.back(), ScanAction::Finish);
  EXPECT_EQ(backend.scanActions.size(), 8u);

  backend.stateAnswers = false;
  EXPECT_EQ(Route(Request("GET", "/api/scan")).status, 503);
  EXPECT_EQ(Route(Request("GET", "/scan/latest.pdf")).status, 503);
}

TEST_F(RouterTest, BodiesOverTheLimitAreRefusedBeforeAnyHandler) {
  HttpRequest request = Request("POST", "/api/click/1047");
  request.bodyTooLarge = true;
  EXPECT_EQ(Route(request).status, 413);
  EXPECT_TRUE(backend.calls.empty());
}

TEST_F(RouterTest, MissingPictureOrSilentDesktopAnswer503) {
  backend.picture = false;
  EXPECT_EQ(Route(Request("GET", "/snapshot.jpg")).status, 503);
  EXPECT_EQ(Route(Request("GET", "/snapshot.bmp")).status, 503);
  backend.stateAnswers = false;
  EXPECT_EQ(Route(Request("GET", "/api/state")).status, 503);
}

TEST_F(RouterTest, TokenIsNeededInQueryOrBearerHeader) {
  config.token = "correct-horse-battery";
  HttpRequest bare = Request("GET", "/api/state");
  const HttpResponse refused = Route(bare);
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(HeaderOf(refused, "WWW-Authenticate"), "Bearer");

  HttpRequest query = bare;
  query.query = {{"token", "correct-horse-battery"}};
  EXPECT_EQ(Route(query).status, 200);
  HttpRequest header = bare;
  header.headers.emplace_back("authorization", "bearer correct-horse-battery");
  EXPECT_EQ(Route(header).status, 200);

  for (const char* wrong : {"", "correct-horse-batter", "correct-horse-battery!", "CORRECT-HORSE-BATTERY"}) {
    HttpRequest bad = bare;
    bad.query = {{"token", wrong}};
    EXPECT_EQ(Route(bad).status, 401) << wrong;
  }
  HttpRequest basic = bare;
  basic.headers.emplace_back("Authorization", "Basic correct-horse-battery");
  EXPECT_EQ(Route(basic).status, 401);
  // Without the token nothing runs and nothing else is told, not even 404 or 413.
  HttpRequest click = Request("POST", "/api/click/1047");
  click.bodyTooLarge = true;
  EXPECT_EQ(Route(click).status, 401);
  EXPECT_EQ(Route(Request("GET", "/nowhere")).status, 401);
  EXPECT_TRUE(backend.calls.empty());
}

TEST(JsonStringTest, EscapesQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString(std::string("\n\x01\x7f", 3)), "\"\\u000a\\u0001\\u007f\"");
  EXPECT_EQ(JsonString("Zoom"), "\"Zoom\"");
}

TEST(AccessTokenTest, ComparesWholeTokensOnly) {
  EXPECT_TRUE(TokensEqual("0123456789abcdef", "0123456789abcdef"));
  EXPECT_FALSE(TokensEqual("0123456789abcde", "0123456789abcdef"));
  EXPECT_FALSE(TokensEqual("0123456789abcdefg", "0123456789abcdef"));
  EXPECT_FALSE(TokensEqual("1123456789abcdef", "0123456789abcdef"));
  EXPECT_FALSE(TokensEqual("", ""));
  const std::string a = GenerateToken();
  const std::string b = GenerateToken();
  EXPECT_GE(a.size(), kMinTokenLength);
  EXPECT_NE(a, b);
  for (const char c : a) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << a;
}

TEST(AccessTokenTest, OnlyLoopbackAddressesGoWithoutAToken) {
  for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost", "::ffff:127.0.0.1"})
    EXPECT_TRUE(IsLoopbackHost(host)) << host;
  for (const char* host : {"0.0.0.0", "::", "192.0.2.5", "198.51.100.1", "128.0.0.1", "fe80::1", "localhost.evil", ""})
    EXPECT_FALSE(IsLoopbackHost(host)) << host;

  CameraServerOptions loopback;
  EXPECT_EQ(ResolveAccess(loopback), "");
  EXPECT_TRUE(loopback.token.empty());

  CameraServerOptions open;
  open.address.host = "0.0.0.0";
  EXPECT_EQ(ResolveAccess(open), "");
  EXPECT_GE(open.token.size(), kMinTokenLength);

  CameraServerOptions shortToken;
  shortToken.token = "fifteen-chars-x";
  EXPECT_NE(ResolveAccess(shortToken), "");
  CameraServerOptions given;
  given.address.host = "192.168.1.5";
  given.token = "sixteen-chars-xx";
  EXPECT_EQ(ResolveAccess(given), "");
  EXPECT_EQ(given.token, "sixteen-chars-xx");
}

TEST(ServeAddressTest, ParsesTheForms) {
  const auto check = [](const char* text, const char* host, int port) {
    const auto address = ParseServeAddress(text);
    ASSERT_TRUE(address) << text;
    EXPECT_EQ(address->host, host) << text;
    EXPECT_EQ(address->port, port) << text;
  };
  check("127.0.0.1:8400", "127.0.0.1", 8400);
  check("0.0.0.0:80", "0.0.0.0", 80);
  check(":18400", "127.0.0.1", 18400);
  check("192.168.1.5", "192.168.1.5", 8400);
  check("[::1]:9000", "::1", 9000);
  check("[::]", "::", 8400);
  check("localhost:0", "localhost", 0);
  for (const char* bad :
       {"", ":", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:-1", "127.0.0.1:80x", "::1:80", "[::1", "[]:80", "[::1]80",
        "host name:80", "a/b:80", "nonsense", "nonsense:80", "[nonsense]:80", "300.1.1.1:80"})
    EXPECT_FALSE(ParseServeAddress(bad)) << bad;
  EXPECT_EQ(FormatHostPort("::1", 80), "[::1]:80");
  EXPECT_EQ(FormatHostPort("127.0.0.1", 80), "127.0.0.1:80");
}

}  // namespace
}  // namespace server
