// Real clients against the running server on the simulated camera.
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "http_client.h"
#include "panel/panel_button.h"
#include "panel/panel_layout.h"
#include "server_fixture.h"

namespace {

using namespace std::chrono_literals;

QJsonObject JsonOf(const std::string& body) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

TEST_F(ServerTest, EveryEndpointAnswersWithItsContent) {
  Start();
  const HttpReply page = Client([&] { return Fetch("GET", Url("/")); });
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("/stream.mjpg"), std::string::npos);
  EXPECT_EQ(page.headers.find("Access-Control"), std::string::npos);
  // Nothing inline, so the page's policy can forbid it: every script and
  // style is a file the server has, and no element carries a handler.
  EXPECT_EQ(page.body.find("<style"), std::string::npos);
  EXPECT_EQ(page.body.find("style=\""), std::string::npos);
  EXPECT_EQ(page.body.find(" on"), std::string::npos) << "an inline event handler";
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  for (const auto& [file, type] :
       {std::pair{"/app.js", "text/javascript; charset=utf-8"}, std::pair{"/style.css", "text/css; charset=utf-8"},
        std::pair{"/favicon.svg", "image/svg+xml"}}) {
    EXPECT_NE(page.body.find(std::string("\"") + file + "\""), std::string::npos) << file;
    const HttpReply reply = Client([&] { return Fetch("GET", Url(file)); });
    EXPECT_EQ(reply.status, 200) << file;
    EXPECT_EQ(reply.contentType, type) << file;
    EXPECT_GT(reply.body.size(), 100u) << file;
  }

  const HttpReply layout = Client([&] { return Fetch("GET", Url("/api/layout")); });
  ASSERT_EQ(layout.status, 200);
  const QJsonArray controls = JsonOf(layout.body)["controls"].toArray();
  EXPECT_EQ(controls.size(), kPanelControlCount);
  // The page's tooltips are the table's, UTF-8 included.
  for (const auto& value : controls) {
    const QJsonObject c = value.toObject();
    EXPECT_EQ(c["tooltip"].toString(), QString::fromUtf8(FindPanelControl(c["id"].toInt())->tooltip))
        << c["id"].toInt();
  }
  // Every picture the page names is served, both looks of every button.
  for (const auto& value : controls) {
    const QJsonObject c = value.toObject();
    if (c["kind"].toString() != "button") continue;
    for (const char* look : {"raised", "latched"}) {
      const std::string path = "/img/button-" + std::to_string(c["id"].toInt()) + "-" + look + ".png";
      const HttpReply png = Client([&] { return Fetch("GET", Url(path)); });
      ASSERT_EQ(png.status, 200) << path;
      EXPECT_EQ(png.body.substr(1, 3), "PNG") << path;
    }
  }
  EXPECT_EQ(Client([&] { return Fetch("GET", Url("/img/panel.png")); }).status, 200);

  const StreamResult stream = Client([&] { return ReadStream(Url("/stream.mjpg"), 3, 20s); });
  EXPECT_EQ(stream.status, 200);
  EXPECT_EQ(stream.contentType, "multipart/x-mixed-replace; boundary=tavrocamframe");
  EXPECT_EQ(stream.parts, 3);
  EXPECT_TRUE(stream.jpegPartsValid);

  const HttpReply jpeg = Client([&] { return Fetch("GET", Url("/snapshot.jpg")); });
  EXPECT_EQ(jpeg.contentType, "image/jpeg");
  const QImage decoded = QImage::fromData(QByteArray::fromStdString(jpeg.body), "JPEG");
  EXPECT_EQ(decoded.size(), QSize(1024, 768));
  const HttpReply bmp = Client([&] { return Fetch("GET", Url("/snapshot.bmp")); });
  EXPECT_EQ(bmp.contentType, "image/bmp");
  EXPECT_EQ(bmp.body.size(), 14u + 40u + 1024u * 768u * 3u);
  EXPECT_EQ(bmp.body.substr(0, 2), "BM");

  const HttpReply state = Client([&] { return Fetch("GET", Url("/api/state")); });
  ASSERT_EQ(state.status, 200);
  const QJsonObject s = JsonOf(state.body);
  for (const char* key :
       {"width", "height", "mode", "frozen", "recording", "frames", "fps", "bytes_per_second", "push", "buttons"})
    EXPECT_TRUE(s.contains(key)) << key;
  EXPECT_EQ(s["width"].toInt(), 1024);
  EXPECT_EQ(s["height"].toInt(), 768);
  EXPECT_TRUE(s["push"].isNull());
  EXPECT_EQ(s["camera"].toString(), "present");
  EXPECT_EQ(s["buttons"].toObject().size(), 69);
  EXPECT_EQ(s["buttons"].toObject()["1048"].toString(), "latched");  // Zoom, latched at start
}

TEST_F(ServerTest, ErrorsAreJsonAndDialogButtonsAnswer409) {
  Start();
  m_sim->Camera(0).ClearRecords();
  const auto expect = [&](const char* method, const char* path, long status, const std::string& body = {}) {
    const HttpReply reply = Client([&] { return Fetch(method, Url(path), body); });
    EXPECT_EQ(reply.status, status) << method << " " << path;
    EXPECT_EQ(reply.contentType, "application/json") << path;
    EXPECT_TRUE(JsonOf(reply.body).contains("error")) << path << " " << reply.body;
  };
  expect("GET", "/nowhere", 404);
  expect("GET", "/server/request_router.cpp", 404);
  expect("POST", "/api/click/9999", 404);
  expect("POST", "/api/click/1041", 404);  // the background is no button
  expect("POST", "/api/down/1047", 404);   // LAMP has no press and hold
  expect("GET", "/api/click/1047", 405);
  expect("POST", "/", 405);
  expect("POST", "/api/click/1047", 413, std::string(5000, 'x'));
  for (const char* dialog : {"/api/click/1002", "/api/click/1001", "/api/click/1003"}) expect("POST", dialog, 409);
  // None of them reached the camera.
  EXPECT_TRUE(m_sim->Camera(0).ReceivedCommands().empty());
  EXPECT_TRUE(m_dialogs.messages.isEmpty());
}

TEST_F(ServerTest, LampClickReachesTheCameraAsItsCommandFrame) {
  Start();
  m_sim->Camera(0).ClearRecords();
  const HttpReply reply = Client([&] { return Fetch("POST", Url("/api/click/1047")); });
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(JsonOf(reply.body)["ok"].toBool(), true);
  const auto lamp = Commands(0x26);
  ASSERT_EQ(lamp.size(), 1u);
  EXPECT_EQ(lamp[0], (std::vector<std::uint8_t>{0xAA, 0x80, 0x00, 0x26, 0x00, 0xA6, 0xA5}));
  EXPECT_TRUE(m_sim->Camera(0).Settings().lamp);
}

TEST_F(ServerTest, FreezeRuleAndLooksAreTheDesktopPanels) {
  Start();
  const auto state = [&] { return JsonOf(Client([&] { return Fetch("GET", Url("/api/state")); }).body); };
  EXPECT_EQ(Client([&] { return Fetch("POST", Url("/api/click/1000")); }).status, 200);
  QJsonObject s = state();
  EXPECT_TRUE(s["frozen"].toBool());
  EXPECT_EQ(s["buttons"].toObject()["1000"].toString(), "latched");
  EXPECT_EQ(m_frame->Remocon().State().freeze, 1);

  // Frozen: a camera-setting button sends nothing, as on the desktop.
  m_sim->Camera(0).ClearRecords();
  EXPECT_EQ(Client([&] { return Fetch("POST", Url("/api/click/1065")); }).status, 200);
  EXPECT_TRUE(Commands(0x36).empty());
  // The held picture is still served.
  EXPECT_EQ(Client([&] { return ReadStream(Url("/stream.mjpg"), 2, 10s); }).parts, 2);

  EXPECT_EQ(Client([&] { return Fetch("POST", Url("/api/click/1000")); }).status, 200);
  EXPECT_FALSE(state()["frozen"].toBool());

  // A desktop click shows in the state the page polls.
  CPanelButton* edge = m_frame->Remocon().Button(1119);
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(state()["buttons"].toObject()["1119"].toString(), "raised");
  emit edge->Click();
  EXPECT_EQ(state()["buttons"].toObject()["1119"].toString(), "latched");
}

TEST_F(ServerTest, ViewersKeepTheirPicturesWhileOneNeverReads) {
  Start();
  RawClient stalled(Port(), HttpGetRequest("/stream.mjpg"));
  ASSERT_TRUE(stalled.Connected());
  QTest::qWait(300);
  std::vector<std::future<StreamResult>> viewers;
  for (int i = 0; i < 4; ++i)
    viewers.push_back(std::async(std::launch::async, [&] { return ReadStream(Url("/stream.mjpg"), 15, 30s); }));
  for (auto& viewer : viewers) {
    while (viewer.wait_for(0ms) != std::future_status::ready) QTest::qWait(5);
    const StreamResult result = viewer.get();
    EXPECT_EQ(result.parts, 15);
    EXPECT_TRUE(result.jpegPartsValid);
  }
  // The stalled one is still connected and the desktop view kept running.
  EXPECT_FALSE(stalled.WaitClosed(100ms));
  EXPECT_NE(m_frame->Live().WorkerAlive(), false);
}

TEST_F(ServerTest, AtMost32ViewersAtOnce) {
  Start();
  std::vector<std::unique_ptr<RawClient>> viewers;
  for (int i = 0; i < 32; ++i) {
    viewers.push_back(std::make_unique<RawClient>(Port(), HttpGetRequest("/stream.mjpg")));
    const std::string head = Client([&] { return viewers.back()->ReadUntil("\r\n\r\n", 10s); });
    ASSERT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << i << ": " << head;
  }
  const HttpReply refused = Client([&] { return Fetch("GET", Url("/stream.mjpg")); });
  EXPECT_EQ(refused.status, 503);
  EXPECT_TRUE(JsonOf(refused.body).contains("error"));
  // The page and the buttons still answer.
  EXPECT_EQ(Client([&] { return Fetch("GET", Url("/api/state")); }).status, 200);
  // One leaves: a new viewer is let in.
  viewers.pop_back();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Client([&] { return ReadStream(Url("/stream.mjpg"), 1, 5s); }).parts == 1; },
                              15000));
}

TEST_F(ServerTest, AHeldButtonIsReleasedWhenItsClientVanishes) {
  Start();
  m_sim->Camera(0).ClearRecords();
  auto client = std::make_unique<RawClient>(Port(), HttpPostRequest("/api/down/1051"));
  const std::string answer = Client([&] { return client->ReadUntil("}", 10s); });
  ASSERT_NE(answer.find("\"ok\": true"), std::string::npos) << answer;
  // Zoom is selected: ">>" starts the lens with 0x0F value 0.
  ASSERT_EQ(Commands(0x0F).size(), 1u);
  EXPECT_EQ(Commands(0x0F)[0][4], 0x00);
  EXPECT_EQ(m_server->Remote().HeldId(), 1051);

  client.reset();  // the phone went to sleep
  // Well before the 10 s hold limit would release it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Commands(0x0F).size() == 2; }, 4000));
  EXPECT_EQ(Commands(0x0F)[1][4], 0x0F);  // the stop
  EXPECT_EQ(m_server->Remote().HeldId(), 0);
}

TEST_F(ServerTest, AHeldButtonIsReleasedAfterTheHoldLimit) {
  server::CameraServerOptions options;
  options.holdLimit = 300ms;
  Start(options);
  m_sim->Camera(0).ClearRecords();
  RawClient client(Port(), HttpPostRequest("/api/down/1050"));
  ASSERT_NE(Client([&] { return client.ReadUntil("}", 10s); }).find("\"ok\": true"), std::string::npos);
  // The client stays connected but sends no up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Commands(0x0F).size() == 2; }, 10000));
  EXPECT_EQ(Commands(0x0F)[0][4], 0x01);
  EXPECT_EQ(Commands(0x0F)[1][4], 0x0F);
  // An up that comes late sends the stop once more, as a desktop release would.
  EXPECT_EQ(Client([&] { return Fetch("POST", Url("/api/up/1050")); }).status, 200);
  EXPECT_EQ(Commands(0x0F).size(), 3u);
}

TEST_F(ServerTest, WithATokenEveryRequestMustCarryIt) {
  server::CameraServerOptions options;
  options.token = "s3cret-token-of-20ch";
  Start(options);
  EXPECT_EQ(m_server->Url(), "http://127.0.0.1:" + std::to_string(Port()) + "/?token=s3cret-token-of-20ch");
  m_sim->Camera(0).ClearRecords();
  for (const char* path : {"/", "/api/state", "/snapshot.jpg", "/stream.mjpg", "/img/panel.png"}) {
    const HttpReply refused = Client([&] { return Fetch("GET", Url(path)); });
    EXPECT_EQ(refused.status, 401) << path;
    EXPECT_TRUE(JsonOf(refused.body).contains("error")) << path;
    EXPECT_EQ(Client([&] { return Fetch("GET", Url(std::string(path) + "?token=s3cret-token-of-20cX")); }).status, 401);
  }
  EXPECT_EQ(Client([&] { return Fetch("POST", Url("/api/click/1047")); }).status, 401);
  EXPECT_TRUE(Commands(0x26).empty());

  EXPECT_EQ(Client([&] { return Fetch("GET", Url("/?token=s3cret-token-of-20ch")); }).status, 200);
  EXPECT_EQ(Client([&] {
              return Fetch("POST", Url("/api/click/1047"), {}, {"Authorization: Bearer s3cret-token-of-20ch"});
            }).status,
            200);
  EXPECT_EQ(Commands(0x26).size(), 1u);
  EXPECT_EQ(Client([&] { return ReadStream(Url("/stream.mjpg?token=s3cret-token-of-20ch"), 2, 10s); }).parts, 2);
}

TEST_F(ServerTest, ACameraLossClosesTheConnectionsBeforeTheProgramEnds) {
  Start();
  RawClient viewer(Port(), HttpGetRequest("/stream.mjpg"));
  ASSERT_EQ(Client([&] { return viewer.ReadUntil("image/jpeg", 10s); }).rfind("HTTP/1.1 200", 0), 0u);
  RawClient holder(Port(), HttpPostRequest("/api/down/1050"));
  ASSERT_NE(Client([&] { return holder.ReadUntil("}", 10s); }).find("\"ok\": true"), std::string::npos);

  QSignalSpy ending(m_frame.get(), &CMainFrame::shuttingDown);
  m_sim->Camera(0).Unplug();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ending.count() > 0; }, 20000));
  EXPECT_TRUE(m_dialogs.messages.contains("Device was disconnected. Exit program."));
  EXPECT_TRUE(Client([&] { return viewer.WaitClosed(10s); }));
  EXPECT_TRUE(Client([&] { return holder.WaitClosed(10s); }));
  EXPECT_EQ(m_server->Remote().HeldId(), 0);
  // Nothing listens any more.
  EXPECT_EQ(Client([&] { return Fetch("GET", Url("/api/state")); }).status, 0);
}

}  // namespace
