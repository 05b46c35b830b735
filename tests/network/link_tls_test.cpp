// TLS against the broker, with a certificate authority made by the test (openssl): the link
// connects with the CA that signed the broker's certificate; with another CA it does not,
// nor when the certificate does not name the host it connects to (the name is verified), nor
// when the port speaks plain MQTT.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "broker.h"
#include "network/mqtt_link.h"

namespace korvel::mqtt::test {
namespace {

constexpr milliseconds kWait{10000};

class LinkOverTls : public ::testing::Test {
 protected:
  void SetUp() override {
    KORVEL_REQUIRE_BROKER();
    pki_ = std::make_unique<TestPki>(dir_.path());
    ASSERT_TRUE(pki_->MakeCa("ca")) << pki_->Log();
    ASSERT_TRUE(pki_->MakeCa("other-ca")) << pki_->Log();
    ASSERT_TRUE(pki_->MakeServer("server", "ca", "IP:127.0.0.1,DNS:localhost")) << pki_->Log();
    const TlsFiles tls{pki_->Path("ca.crt"), pki_->Path("server.crt"), pki_->Path("server.key")};
    ASSERT_TRUE(broker_.Start(&tls)) << broker_.Log();
  }

  MqttConfig TlsConfig(const std::string& site, const std::string& host, const std::string& ca) {
    MqttConfig c = broker_.LinkConfig(site);
    c.host = host;
    c.port = broker_.tlsPort();
    c.caFile = pki_->Path(ca);
    return c;
  }

  // The notes of `link` until one holds `text`, at most kWait.
  std::vector<std::string> NotesUntil(MqttLink& link, const std::string& text) {
    std::vector<std::string> notes;
    WaitUntil(
        [&] {
          for (std::string& n : link.TakeNotes()) notes.push_back(std::move(n));
          for (const std::string& n : notes)
            if (n.find(text) != std::string::npos) return true;
          return false;
        },
        kWait);
    return notes;
  }

  korvel::test::TempDir dir_;
  std::unique_ptr<TestPki> pki_;
  Broker broker_;
};

TEST_F(LinkOverTls, TheRightCaConnects) {
  Subscriber watch(broker_.port(), {"korvel/secure/#"});
  ASSERT_TRUE(watch.ok());
  auto link = MqttLink::Start(TlsConfig("secure", "127.0.0.1", "ca.crt"), {});
  link->PublishRelays(0x01);
  EXPECT_TRUE(watch.WaitFor("korvel/secure/status", "online", kWait)) << broker_.Log();
  EXPECT_TRUE(watch.WaitFor("korvel/secure/relay/1/state", "ON", kWait));
  EXPECT_TRUE(link->connected());
  const std::vector<std::string> notes = link->TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "connected to the MQTT broker 127.0.0.1:" +
                          std::to_string(broker_.tlsPort()) + " (TLS)");

  // And by the other name in the certificate.
  auto byName = MqttLink::Start(TlsConfig("byname", "localhost", "ca.crt"), {});
  Subscriber watchName(broker_.port(), {"korvel/byname/status"});
  EXPECT_TRUE(watchName.WaitFor("korvel/byname/status", "online", kWait));
}

TEST_F(LinkOverTls, AnotherCaDoesNotConnect) {
  Subscriber watch(broker_.port(), {"korvel/wrongca/status"});
  ASSERT_TRUE(watch.ok());
  auto link = MqttLink::Start(TlsConfig("wrongca", "127.0.0.1", "other-ca.crt"), {});
  const std::vector<std::string> notes = NotesUntil(*link, "TLS failed");
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0],
            "cannot connect to the MQTT broker 127.0.0.1:" + std::to_string(broker_.tlsPort()) +
                " (TLS): TLS failed: the broker's certificate is not signed by the CA "
                "file in mqtt.conf; trying again");
  EXPECT_FALSE(link->connected());
  EXPECT_TRUE(watch.On("korvel/wrongca/status").empty());
}

TEST_F(LinkOverTls, ACertificateThatDoesNotNameTheHostDoesNotConnect) {
  // Signed by the right CA, for localhost only: by its address the name check refuses it,
  // by its name the same broker is taken.
  ASSERT_TRUE(pki_->MakeServer("localonly", "ca", "DNS:localhost")) << pki_->Log();
  Broker other;
  const TlsFiles tls{pki_->Path("ca.crt"), pki_->Path("localonly.crt"),
                     pki_->Path("localonly.key")};
  ASSERT_TRUE(other.Start(&tls)) << other.Log();
  Subscriber watch(other.port(), {"korvel/+/status"});
  MqttConfig c = other.LinkConfig("byaddress");
  c.port = other.tlsPort();
  c.caFile = pki_->Path("ca.crt");
  auto link = MqttLink::Start(c, {});
  const std::vector<std::string> notes = NotesUntil(*link, "TLS failed");
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(notes[0].find(": TLS failed: the broker's certificate does not name the host in "
                          "mqtt.conf; use a host name or address the certificate names"),
            std::string::npos)
      << notes[0];
  EXPECT_FALSE(link->connected());

  c.site = "byname";
  c.clientId = "korvel-byname";
  c.host = "localhost";
  auto byName = MqttLink::Start(c, {});
  EXPECT_TRUE(watch.WaitFor("korvel/byname/status", "online", kWait)) << other.Log();
  EXPECT_TRUE(watch.On("korvel/byaddress/status").empty());
}

TEST_F(LinkOverTls, APlainListenerIsNotTakenForTls) {
  MqttConfig c = broker_.LinkConfig("plain");
  c.caFile = pki_->Path("ca.crt");  // TLS asked for, the port speaks plain MQTT
  auto link = MqttLink::Start(c, {});
  const std::vector<std::string> notes = NotesUntil(*link, "TLS failed");
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(notes[0].find(": TLS failed: the broker's port does not speak TLS (a plain MQTT "
                          "listener?)"),
            std::string::npos)
      << notes[0];
  EXPECT_FALSE(link->connected());
  // Each of the three is also a message for the window, once.
  const std::vector<std::string> messages = link->TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], notes[0]);
}

}  // namespace
}  // namespace korvel::mqtt::test
