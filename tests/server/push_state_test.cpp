// The broadcast push in /api/state: null without a push, its state once one
// runs (the window's end stops it), and never the stream key, token or
// credentials of its URL.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "broadcast/broadcast_push.h"
#include "http_client.h"
#include "server/push_state_json.h"
#include "server_fixture.h"

namespace {

QJsonObject JsonOf(const std::string& body) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << body;
  return document.object();
}

TEST(PushStateJsonTest, SecretsOfTheUrlNeverReachTheNetwork) {
  struct Case {
    const char* shown;  // the target as the screen shows it
    const char* expected;
    const char* secret;
  };
  const Case cases[] = {
      {"rtmp://live.example.com/app/...", "rtmp://live.example.com/...", "app"},
      {"rtsp://127.0.0.7:8554/cam/s3cretpath", "rtsp://127.0.0.7:8554/...", "s3cretpath"},
      {"rtsp://user:pa55@127.0.0.7/x", "rtsp://127.0.0.7/...", "pa55"},
      {"srt://127.0.0.9:9000?streamid=k3y", "srt://127.0.0.9:9000/...", "k3y"},
      {"srt://127.0.0.9:9000", "srt://127.0.0.9:9000", nullptr},
      {"/tmp/push.mkv", "/tmp/push.mkv", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(server::PublicPushTarget(c.shown), c.expected) << c.shown;
    PushStatus status;
    status.phase = PushPhase::Retrying;
    status.target = c.shown;
    status.lastError = std::string("cannot connect to ") + c.shown + ": Connection refused";
    status.retryInSeconds = 4;
    const std::string json = server::PushStateJson(status);
    const QJsonObject push = JsonOf(json);
    EXPECT_EQ(push["target"].toString().toStdString(), c.expected);
    EXPECT_EQ(push["error"].toString().toStdString(),
              std::string("cannot connect to ") + c.expected + ": Connection refused");
    if (c.secret != nullptr) {
      EXPECT_EQ(json.find(c.secret), std::string::npos) << json;
    }
  }
}

TEST(PushStateJsonTest, NoPushIsNullAndEveryPhaseHasItsName) {
  EXPECT_EQ(server::PushStateJson(PushStatus{}), "null");
  PushStatus status;
  status.target = "/tmp/a \"quoted\" name.mkv";
  status.width = 768;
  status.height = 1024;
  status.framesSent = 42;
  status.framesDropped = 3;
  status.reconnects = 2;
  for (const auto& [phase, name] : {std::pair{PushPhase::Connecting, "connecting"}, std::pair{PushPhase::Live, "live"},
                                    std::pair{PushPhase::Retrying, "retrying"}, std::pair{PushPhase::Failed, "failed"},
                                    std::pair{PushPhase::Ended, "ended"}}) {
    status.phase = phase;
    const QJsonObject push = JsonOf(server::PushStateJson(status));
    EXPECT_EQ(push["state"].toString(), name);
    EXPECT_TRUE(push["error"].isNull());
    EXPECT_EQ(push["target"].toString(), "/tmp/a \"quoted\" name.mkv");
    EXPECT_EQ(push["width"].toInt(), 768);
    EXPECT_EQ(push["height"].toInt(), 1024);
    EXPECT_EQ(push["frames_sent"].toInt(), 42);
    EXPECT_EQ(push["frames_dropped"].toInt(), 3);
    EXPECT_EQ(push["reconnects"].toInt(), 2);
  }
}

TEST(PushStateJsonTest, LastErrorTellsTimeWhatAndWhyWithThePushInItsPublicForm) {
  PushStatus push;
  EXPECT_EQ(server::LastErrorJson(std::nullopt, push), "null");
  push.phase = PushPhase::Retrying;
  push.target = "rtsp://127.0.0.7:8554/cam/s3cretpath";
  platform::Failure failure{std::chrono::system_clock::from_time_t(86400 + 3661),
                            "broadcast push to rtsp://127.0.0.7:8554/cam/s3cretpath",
                            "cannot connect to rtsp://127.0.0.7:8554/cam/s3cretpath: Connection \"refused\"", 0};
  const std::string json = server::LastErrorJson(failure, push);
  const QJsonObject error = JsonOf(json);
  EXPECT_EQ(error["time"].toString(), "1970-01-02T01:01:01Z");
  EXPECT_EQ(error["what"].toString(), "broadcast push to rtsp://127.0.0.7:8554/...");
  EXPECT_EQ(error["why"].toString(), "cannot connect to rtsp://127.0.0.7:8554/...: Connection \"refused\"");
  EXPECT_EQ(json.find("s3cretpath"), std::string::npos) << json;
}

// A loopback port nothing listens on: bound, then let go.
int ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

class ServerPushTest : public ServerTest {
 protected:
  QJsonObject State() {
    const HttpReply reply = Client([&] { return Fetch("GET", Url("/api/state")); });
    EXPECT_EQ(reply.status, 200);
    m_lastBody = reply.body;
    return JsonOf(reply.body);
  }
  std::string m_lastBody;
};

TEST_F(ServerPushTest, AFilePushShowsLiveWithItsFramesAndFollowsATurnWhileFrozen) {
  Start();
  QJsonObject state = State();
  ASSERT_TRUE(state.contains("push"));
  EXPECT_TRUE(state["push"].isNull());

  QTemporaryDir folder;
  PushSettings settings;
  settings.url = folder.filePath("push.mkv").toStdString();
  std::string error;
  ASSERT_TRUE(m_frame->Outputs().StartBroadcast(settings, error)) << error;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QJsonObject push = State()["push"].toObject();
        return push["state"].toString() == "live" && push["frames_sent"].toInt() >= 3;
      },
      20000))
      << m_lastBody;
  const QJsonObject push = State()["push"].toObject();
  EXPECT_EQ(push["target"].toString().toStdString(), settings.url);
  EXPECT_EQ(push["width"].toInt(), 1024);
  EXPECT_EQ(push["height"].toInt(), 768);
  EXPECT_TRUE(push["error"].isNull());

  // Frozen, then turned: the push goes on with the held picture turned.
  ASSERT_EQ(Client([&] { return Fetch("POST", Url("/api/click/1000")); }).status, 200);
  ASSERT_TRUE(m_frame->Capture().SetRotationDegrees(90));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QJsonObject turned = State()["push"].toObject();
        return turned["width"].toInt() == 768 && turned["height"].toInt() == 1024;
      },
      20000))
      << m_lastBody;
  EXPECT_EQ(State()["push"].toObject()["state"].toString(), "live");
}

TEST_F(ServerPushTest, APushThatCannotConnectShowsRetryingWithoutItsKey) {
  Start();
  PushSettings settings;
  settings.url = "rtmp://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/live/sk_live_Secr3tKey";
  std::string error;
  ASSERT_TRUE(m_frame->Outputs().StartBroadcast(settings, error)) << error;
  ASSERT_TRUE(QTest::qWaitFor([&] { return State()["push"].toObject()["state"].toString() == "retrying"; }, 20000))
      << m_lastBody;
  const QJsonObject push = State()["push"].toObject();
  EXPECT_FALSE(push["error"].toString().isEmpty());
  EXPECT_GT(push["retry_in_seconds"].toInt(), 0);
  EXPECT_TRUE(push["target"].toString().startsWith("rtmp://127.0.0.1:"));
  EXPECT_EQ(m_lastBody.find("Secr3tKey"), std::string::npos) << m_lastBody;
  EXPECT_EQ(m_lastBody.find("/live"), std::string::npos) << m_lastBody;

  // The same failure is the program's last one, as support sees it.
  const QJsonObject last = State()["last_error"].toObject();
  EXPECT_TRUE(last["what"].toString().startsWith("broadcast push to rtmp://127.0.0.1:")) << m_lastBody;
  EXPECT_EQ(last["why"].toString(), push["error"].toString());
  EXPECT_EQ(last["time"].toString().size(), 20) << m_lastBody;  // YYYY-MM-DDTHH:MM:SSZ
  EXPECT_EQ(m_lastBody.find("Secr3tKey"), std::string::npos) << m_lastBody;
  EXPECT_EQ(m_lastBody.find("/live"), std::string::npos) << m_lastBody;
}

}  // namespace
