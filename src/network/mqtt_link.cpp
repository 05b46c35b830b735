#include "network/mqtt_link.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>

#include "network/discovery.h"
#include "network/outbox.h"
#include "network/retry_delay.h"
#include "network/topics.h"
#include "platform/linux/error_text.h"
#include "platform/linux/unique_fd.h"

namespace korvel::mqtt {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// The link's own bound for saying offline at the end; below kStopWait so that Stop normally
// finds the thread done.
constexpr milliseconds kGoodbyeBound{800};
// How long the link waits for the site check's probe to come back before it takes the site
// all the same (a broker that does not let it read the probe topic).
constexpr seconds kCheckBound{5};
constexpr size_t kNoteBound = 16;
constexpr int kStateQos = 0;   // states are sent again on every connection anyway
constexpr int kStatusQos = 1;  // online, offline and the last will

int MsUntil(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  return static_cast<int>(std::chrono::ceil<milliseconds>(when - now).count());
}

// A failed TLS handshake, in the words of what went wrong, from what libmosquitto logged
// during the attempt: its own "host name verification failed", and OpenSSL's errors
// ("certificate verify failed"; "unexpected eof" or "wrong version number" from a port that
// answers in plain MQTT).
std::string TlsFailure(const std::string& sslErrors) {
  const auto has = [&](const char* text) { return sslErrors.find(text) != std::string::npos; };
  if (has("wrong version number") || has("packet length too long") || has("record layer failure") ||
      has("unexpected eof") || has("http request"))
    return "TLS failed: the broker's port does not speak TLS (a plain MQTT listener?); use "
           "its TLS port, or remove ca_file to connect without TLS";
  if (has("host name verification failed") || has("hostname mismatch"))
    return "TLS failed: the broker's certificate does not name the host in mqtt.conf; use a "
           "host name or address the certificate names";
  if (has("certificate verify failed"))
    return "TLS failed: the broker's certificate is not signed by the CA file in mqtt.conf";
  return "TLS failed: the broker's certificate is not signed by the CA file, does not name the "
         "host, or the broker does not speak TLS";
}

// A refused connection in plain words, for MQTT 5's reason codes and 3.1.1's return codes.
std::string RefusalWords(int rc) {
  switch (rc) {
    case CONNACK_REFUSED_BAD_USERNAME_PASSWORD:
    case CONNACK_REFUSED_NOT_AUTHORIZED:
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
    case MQTT_RC_NOT_AUTHORIZED:
      return "the broker refused the user name or password (not authorised)";
    case CONNACK_REFUSED_IDENTIFIER_REJECTED:
    case MQTT_RC_CLIENTID_NOT_VALID: return "the broker refused the client id";
    case CONNACK_REFUSED_SERVER_UNAVAILABLE:
    case MQTT_RC_SERVER_UNAVAILABLE:
    case MQTT_RC_SERVER_BUSY: return "the broker is not available";
    case MQTT_RC_BANNED: return "the broker has banned this client";
    default:
      return std::string("the broker refused the connection (") + mosquitto_reason_string(rc) + ")";
  }
}

}  // namespace

struct MqttLink::Core {
  Core(const MqttConfig& c, LinkOptions o)
      : config(c), topics(c.site, c.discoveryPrefix), options(std::move(o)) {
    discovery.version = options.version;
    discovery.names = options.names;
    discovery.commands = config.commands;
  }

  void Wake() const {
    const uint64_t one = 1;
    // Non-blocking; a full counter already means "wake up".
    if (write(wakeFd.get(), &one, sizeof one) < 0) {
    }
  }
  void DrainWake() const {
    uint64_t count;
    if (read(wakeFd.get(), &count, sizeof count) < 0) {
    }
  }
  // Under `m`. A problem is also one message for the window.
  void Note(std::string text, bool problem = false) {
    if (problem) {
      messages.push_back(text);
      if (messages.size() > kNoteBound) messages.erase(messages.begin());
    }
    notes.push_back(std::move(text));
    if (notes.size() > kNoteBound) notes.erase(notes.begin());
  }
  std::string Where() const {
    return HostPortText(config.host, config.port) + (config.tls() ? " (TLS)" : "");
  }

  const MqttConfig config;
  const Topics topics;
  const LinkOptions options;
  UniqueFd wakeFd;

  mutable std::mutex m;  // guards everything below
  Outbox outbox;
  DiscoveryInfo discovery;
  CommandInbox commands;
  RefusalTally refusals;
  std::vector<std::string> notes;
  std::vector<std::string> messages;
  bool stop = false;
  bool finished = false;
  std::condition_variable finishedCv;

  std::atomic<bool> connected{false};  // holding the site on an accepted connection
  std::atomic<bool> down{false};       // a problem since the last accepted connection
  std::atomic<bool> aside{false};      // another Korvel holds the site: staying off it
};

namespace {

// The link's thread: owns the libmosquitto client and everything it does.
class Session {
 public:
  explicit Session(std::shared_ptr<MqttLink::Core> core)
      : core_(std::move(core)), gate_(core_->topics), rng_(std::random_device{}()) {}

  void Run() {
    mosq_ = mosquitto_new(core_->config.clientId.c_str(), true, this);
    if (!mosq_) {
      Note("cannot start the MQTT client: " + ErrorText(errno), true);
    } else {
      if (Configure()) Loop();
      mosquitto_destroy(mosq_);
    }
    core_->connected = false;
    std::lock_guard<std::mutex> lock(core_->m);
    core_->finished = true;
    core_->finishedCv.notify_all();
  }

 private:
  bool Configure() {
    const MqttConfig& c = core_->config;
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    if (!c.user.empty())
      mosquitto_username_pw_set(mosq_, c.user.c_str(),
                                c.password.empty() ? nullptr : c.password.c_str());
    const std::string status = core_->topics.Status();
    mosquitto_will_set(mosq_, status.c_str(), static_cast<int>(std::strlen(kOffline)), kOffline,
                       kStatusQos, true);
    if (c.tls()) {
      const int rc = mosquitto_tls_set(mosq_, c.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
      if (rc != MOSQ_ERR_SUCCESS) {
        Note("cannot use the CA file " + c.caFile + ": " + mosquitto_strerror(rc), true);
        return false;
      }
      // Verify the broker's certificate (SSL_VERIFY_PEER) and its name; never insecure.
      mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr);
      mosquitto_tls_insecure_set(mosq_, false);
    }
    mosquitto_connect_callback_set(mosq_, &Session::OnConnect);
    mosquitto_disconnect_callback_set(mosq_, &Session::OnDisconnect);
    mosquitto_message_callback_set(mosq_, &Session::OnMessage);
    mosquitto_publish_callback_set(mosq_, &Session::OnPublish);
    mosquitto_log_callback_set(mosq_, &Session::OnLog);
    return true;
  }

  bool StopAsked() {
    std::lock_guard<std::mutex> lock(core_->m);
    return core_->stop;
  }

  void Loop() {
    Clock::time_point nextAttempt = Clock::now();
    bool open = false;  // a socket exists (connecting or connected)
    while (!StopAsked()) {
      if (!open) {
        const Clock::time_point now = Clock::now();
        if (now < nextAttempt) {
          WaitForWake(MsUntil(nextAttempt, now));
          continue;
        }
        sslErrors_.clear();
        // The name lookup and the start of the TCP connect happen here, on this thread.
        const int rc = mosquitto_connect_async(mosq_, core_->config.host.c_str(),
                                               core_->config.port, core_->options.keepaliveSeconds);
        const int savedErrno = errno;
        if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(mosq_) < 0) {
          Problem(ConnectError(rc, savedErrno));
          nextAttempt = Clock::now() + retry_.AfterFailure(NotListening(rc, savedErrno));
          continue;
        }
        open = true;
        refused_ = false;
        endSaid_ = false;
      }

      if (holding_) Flush();
      int savedErrno = 0;
      const int rc = PollOnce(1000, &savedErrno);
      const Clock::time_point now = Clock::now();
      if (holding_ && discoveryDue_ && now >= *discoveryDue_) {
        discoveryDue_.reset();
        PublishAll();
      }
      if (checkDue_ && now >= *checkDue_) {
        checkDue_.reset();
        Decide();  // the probe never came back: take the site all the same
      }
      const bool closed = mosquitto_socket(mosq_) < 0;
      if (closed || rc != MOSQ_ERR_SUCCESS) {
        // Some failures (a TLS handshake refused) end the connection without the disconnect
        // callback; an error that leaves the socket open ends it too (the next connect closes
        // the socket).
        if (!endSaid_ && rc != MOSQ_ERR_SUCCESS) Ended(rc, savedErrno);
        open = false;
        LeaveSite();
        nextAttempt =
            Clock::now() + (retryNow_ ? Clock::duration::zero()
                                      : retry_.AfterFailure(NotListening(rc, savedErrno)));
        retryNow_ = false;
      }
    }
    Goodbye();
  }

  // Waits for the socket or a wake-up, at most `maxMs` (less when the discovery message or the
  // site check is due sooner), then lets libmosquitto read, write and keep the connection
  // alive. Returns libmosquitto's result, with errno as it was then in *savedErrno.
  int PollOnce(int maxMs, int* savedErrno) {
    const int sock = mosquitto_socket(mosq_);
    int timeout = maxMs;
    const Clock::time_point now = Clock::now();
    if (discoveryDue_) timeout = std::min(timeout, MsUntil(*discoveryDue_, now));
    if (checkDue_) timeout = std::min(timeout, MsUntil(*checkDue_, now));
    pollfd fds[2] = {{sock, SocketEvents(), 0}, {core_->wakeFd.get(), POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0) fds[0].revents = 0;
    if (fds[1].revents & POLLIN) core_->DrainWake();
    errno = 0;
    const int rc = Serve(fds[0].revents);
    *savedErrno = errno;
    return rc;
  }

  // What to poll the client's socket for: input always, output while libmosquitto has some.
  short SocketEvents() {
    return static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0));
  }

  // Lets libmosquitto read what poll found ready on its socket (`revents`), write when it may,
  // and keep the connection alive. Returns libmosquitto's result.
  int Serve(short revents) {
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      const int rc = mosquitto_loop_read(mosq_, 1);
      if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(mosq_) < 0) return rc;
    }
    if (revents & (POLLOUT | POLLERR)) {
      const int rc = mosquitto_loop_write(mosq_, 1);
      if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(mosq_) < 0) return rc;
    }
    return mosquitto_loop_misc(mosq_);
  }

  void WaitForWake(int timeoutMs) {
    pollfd fd{core_->wakeFd.get(), POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) > 0) core_->DrainWake();
  }

  static bool NotListening(int rc, int savedErrno) {
    return rc == MOSQ_ERR_CONN_REFUSED || (rc == MOSQ_ERR_ERRNO && savedErrno == ECONNREFUSED);
  }

  std::string ConnectError(int rc, int savedErrno) const {
    if (rc == MOSQ_ERR_EAI) return "the host name cannot be resolved";
    if (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE) return TlsFailure(sslErrors_);
    if (rc == MOSQ_ERR_ERRNO) return ErrorText(savedErrno);
    return mosquitto_strerror(rc);
  }

  std::string LossReason(int rc, int savedErrno) const {
    switch (rc) {
      case MOSQ_ERR_KEEPALIVE: return "the broker did not answer in time";
      case MOSQ_ERR_TLS:
      case MOSQ_ERR_TLS_HANDSHAKE: return TlsFailure(sslErrors_);
      case MOSQ_ERR_CONN_LOST:
        // A handshake that OpenSSL gave up on can end as a plain loss.
        if (!sslErrors_.empty()) return TlsFailure(sslErrors_);
        return "the broker closed the connection";
      case MOSQ_ERR_ERRNO:
        if (!sslErrors_.empty()) return TlsFailure(sslErrors_);
        return savedErrno ? ErrorText(savedErrno) : "the connection failed";
      default: return mosquitto_strerror(rc);
    }
  }

  void Publish(const OutMessage& m) { PublishText(m.topic, m.payload, kStateQos, m.retained); }
  // Hands one message to libmosquitto; true when it took it (its id in *mid).
  bool PublishText(const std::string& topic, const std::string& payload, int qos, bool retain,
                   int* mid = nullptr) {
    const int rc = mosquitto_publish(mosq_, mid, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), qos, retain);
    Refused("cannot publish " + topic, rc);
    return rc == MOSQ_ERR_SUCCESS;
  }
  // noLocal: with MQTT 5, what this client publishes there is not sent back to it.
  void Subscribe(const std::string& filter, int qos, bool noLocal = false) {
    // MQTT 5: a retained message keeps its retain flag on live delivery too, so a retained
    // command published while Korvel is connected is seen as retained.
    const int rc = protocol5_ ? mosquitto_subscribe_v5(mosq_, nullptr, filter.c_str(), qos,
                                                       MQTT_SUB_OPT_RETAIN_AS_PUBLISHED |
                                                           (noLocal ? MQTT_SUB_OPT_NO_LOCAL : 0),
                                                       nullptr)
                              : mosquitto_subscribe(mosq_, nullptr, filter.c_str(), qos);
    Refused("cannot subscribe to " + filter, rc);
  }

  // libmosquitto did not take a publish or a subscription (`what`, with its result `rc`): said
  // in the log once for each reason while the connection lasts, not once for each message. A
  // connection that is gone is not said here: the loop says that it was lost.
  void Refused(const std::string& what, int rc) {
    if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST ||
        rc == MOSQ_ERR_ERRNO)
      return;
    if (std::find(refusalsSaid_.begin(), refusalsSaid_.end(), rc) != refusalsSaid_.end()) return;
    refusalsSaid_.push_back(rc);
    Note(what + " on the MQTT broker " + core_->Where() + ": " + mosquitto_strerror(rc) +
         " (said once for this connection)");
  }

  // Hands what changed to libmosquitto, once it has written out what it was given before.
  void Flush() {
    if (mosquitto_want_write(mosq_)) return;
    std::vector<OutMessage> out;
    {
      std::lock_guard<std::mutex> lock(core_->m);
      if (!core_->outbox.HasChanges()) return;
      out = core_->outbox.TakeChanged();
    }
    for (const OutMessage& m : out) Publish(m);
  }

  // The discovery message first, then every state (and the waiting events).
  void PublishAll() {
    std::vector<OutMessage> out;
    {
      std::lock_guard<std::mutex> lock(core_->m);
      out = core_->outbox.TakeAll();
    }
    for (const OutMessage& m : out) Publish(m);
  }

  void Goodbye() {
    leaving_ = true;
    const Clock::time_point deadline = Clock::now() + kGoodbyeBound;
    if (holding_) {
      // What the program handed over last (the end's own log line, the last states) goes out
      // before offline. The disconnect waits for the broker's acknowledgement of offline: by
      // then it has taken everything before it too (a socket closed with unread input is
      // reset, and the broker could lose what it had not read yet).
      std::vector<OutMessage> out;
      {
        std::lock_guard<std::mutex> lock(core_->m);
        out = core_->outbox.TakeChanged();
      }
      for (const OutMessage& m : out) Publish(m);
      int mid = 0;
      if (PublishText(core_->topics.Status(), kOffline, kStatusQos, true, &mid)) {
        offlineMid_ = mid;
        RunUntil([&] { return offlineAcked_; }, deadline);
      }
    }
    if (accepted_) {
      mosquitto_disconnect(mosq_);  // the socket closes once this has gone out
      RunUntil([] { return false; }, deadline);
    }
    LeaveSite();
  }

  // Lets libmosquitto read and write until `done`, the socket closes or the deadline.
  template <typename Done>
  void RunUntil(Done done, Clock::time_point deadline) {
    while (mosquitto_socket(mosq_) >= 0 && !done()) {
      const Clock::time_point now = Clock::now();
      if (now >= deadline) break;
      pollfd fd{mosquitto_socket(mosq_), SocketEvents(), 0};
      if (poll(&fd, 1, MsUntil(deadline, now)) < 0) fd.revents = 0;
      if (Serve(fd.revents) != MOSQ_ERR_SUCCESS) break;
    }
  }

  // A problem is also a message for the window: the first one of each time the link is down
  // (what follows while it stays down goes to the log only).
  void Note(std::string text, bool problem = false) {
    const bool message = problem && !messageSaid_;
    messageSaid_ = messageSaid_ || problem;
    std::lock_guard<std::mutex> lock(core_->m);
    core_->Note(std::move(text), message);
  }

  // A failed attempt: said once until the reason changes or a connection is accepted.
  void Problem(const std::string& reason) {
    core_->down = true;
    if (reason == lastProblem_) return;
    lastProblem_ = reason;
    Note("cannot connect to the MQTT broker " + core_->Where() + ": " + reason + "; trying again",
         true);
  }

  // The connection is gone (or was never accepted): nothing of the site is held.
  void LeaveSite() {
    holding_ = false;
    accepted_ = false;
    checkDue_.reset();
    core_->connected = false;
    core_->aside = false;
  }

  // ----- libmosquitto's callbacks, all on this thread -----

  static void OnConnect(mosquitto*, void* self, int rc) {
    static_cast<Session*>(self)->Connected(rc);
  }
  static void OnDisconnect(mosquitto*, void* self, int rc) {
    static_cast<Session*>(self)->Disconnected(rc, errno);
  }
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
    static_cast<Session*>(self)->Message(m);
  }
  static void OnPublish(mosquitto*, void* self, int mid) {
    auto* s = static_cast<Session*>(self);
    if (s->offlineMid_ && mid == s->offlineMid_) s->offlineAcked_ = true;
  }
  static void OnLog(mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || !text) return;
    auto* s = static_cast<Session*>(self);
    if (s->sslErrors_.size() < 2048) s->sslErrors_ += std::string(text) + "\n";
  }

  void Connected(int rc) {
    if (rc != 0) {
      refused_ = true;  // the disconnect that follows says nothing more
      if (protocol5_ &&
          (rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || rc == CONNACK_REFUSED_PROTOCOL_VERSION)) {
        // A broker of MQTT 3.1.1 only: try again at once with 3.1.1.
        protocol5_ = false;
        retryNow_ = true;
        mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        Note("the MQTT broker " + core_->Where() +
             " does not speak MQTT 5; using MQTT 3.1.1, where a retained command published "
             "while Korvel is connected cannot be told from a live one");
        return;
      }
      Problem(RefusalWords(rc));
      return;
    }
    accepted_ = true;
    retry_.Accepted();
    refusalsSaid_.clear();
    discoveryDue_.reset();

    // First the site check: the site's status and owner as the broker keeps them, then our
    // probe back (the broker hands over the retained messages of a subscription before it
    // passes on anything published after it).
    const Topics& t = core_->topics;
    seenStatus_.clear();
    seenOwner_.clear();
    seenPlatform_.clear();
    Subscribe(t.Status(), 1, true);
    Subscribe(t.Owner(), 1, true);
    Subscribe(t.Discovery(), 0);  // the relays' platform in the last discovery message
    Subscribe(t.Probe(), 0);
    PublishText(t.Probe(), core_->config.clientId, 0, false);
    checkDue_ = Clock::now() + kCheckBound;
  }

  // The site check is complete (or timed out): take the site, or stay off it.
  void Decide() {
    checkDue_.reset();
    if (holding_) return;
    const bool taken = seenStatus_ == kOnline && seenOwner_ != core_->config.clientId;
    if (taken) {
      if (!core_->aside) {
        core_->aside = true;
        messageSaid_ = false;  // always a message of its own
        core_->connected = false;
        Note("another Korvel (client id " +
                 (seenOwner_.empty() ? std::string("unknown") : seenOwner_) +
                 ") already uses the site \"" + core_->topics.site() + "\" on the MQTT broker " +
                 core_->Where() +
                 "; this one stays off that site's topics until it goes offline. Give each "
                 "Korvel its own site in mqtt.conf",
             true);
      }
      return;
    }
    TakeSite();
  }

  void TakeSite() {
    const bool wasAside = core_->aside.exchange(false);
    holding_ = true;
    core_->connected = true;
    core_->down = false;
    lastProblem_.clear();
    messageSaid_ = false;
    Note((wasAside ? "the site's other Korvel went offline; now connected to the MQTT broker "
                   : "connected to the MQTT broker ") +
         core_->Where() + (protocol5_ ? "" : " (MQTT 3.1.1)"));
    const Topics& t = core_->topics;
    Subscribe(t.HomeAssistantStatus(), 0);
    if (core_->config.commands) {
      Subscribe(t.RelaySetFilter(), 1);
      Subscribe(t.Resync(), 1);
    }
    const std::string discovery = t.Discovery();
    Refused("cannot unsubscribe from " + discovery,
            mosquitto_unsubscribe(mosq_, nullptr, discovery.c_str()));
    PublishText(t.Owner(), core_->config.clientId, kStatusQos, true);
    PublishText(t.Status(), kOnline, kStatusQos, true);
    // The relays changed platform since the last discovery message: remove the old ones.
    const std::string platform = core_->config.commands ? "switch" : "binary_sensor";
    if (!seenPlatform_.empty() && seenPlatform_ != platform) {
      std::string removal;
      {
        std::lock_guard<std::mutex> lock(core_->m);
        removal = DiscoveryRemovalPayload(t, core_->discovery, seenPlatform_);
      }
      PublishText(discovery, removal, kStateQos, true);
    }
    seenPlatform_ = platform;
    PublishAll();
  }

  void Disconnected(int rc, int savedErrno) {
    if (rc == 0) {  // our own disconnect
      LeaveSite();
      return;
    }
    Ended(rc, savedErrno);
  }

  // The connection (or the attempt) ended with `rc`: said once.
  void Ended(int rc, int savedErrno) {
    const bool wasHolding = holding_, wasAccepted = accepted_;
    LeaveSite();
    if (endSaid_ || refused_) return;  // already said, or after a refusal already said
    endSaid_ = true;
    const std::string reason = LossReason(rc, savedErrno);
    if (wasHolding || wasAccepted) {
      core_->down = true;
      lastProblem_ = reason;
      Note(
          "connection to the MQTT broker " + core_->Where() + " lost: " + reason + "; trying again",
          true);
    } else {
      Problem(reason);
    }
  }

  void Message(const mosquitto_message* m) {
    const std::string_view topic(m->topic ? m->topic : "");
    const std::string_view payload(static_cast<const char*>(m->payload),
                                   m->payload ? static_cast<size_t>(m->payloadlen) : 0);
    const Topics& t = core_->topics;
    if (topic == t.Probe()) {
      if (payload == core_->config.clientId && checkDue_) Decide();
      return;
    }
    if (topic == t.Status()) {
      seenStatus_ = payload;
      if (leaving_) return;
      if (holding_ && payload == kOffline) {
        // Another client's last will (a Korvel that stood aside and was cut off): the site
        // is still ours.
        PublishText(t.Status(), kOnline, kStatusQos, true);
      } else if (core_->aside && payload == kOffline && !checkDue_) {
        // The other Korvel went away: check again, and take the site if it is free.
        seenOwner_.clear();
        PublishText(t.Probe(), core_->config.clientId, 0, false);
        checkDue_ = Clock::now() + kCheckBound;
      }
      return;
    }
    if (topic == t.Discovery()) {
      if (!holding_) seenPlatform_ = RelayPlatformOf(std::string(payload));
      return;
    }
    if (topic == t.Owner()) {
      seenOwner_ = payload;
      if (holding_ && !leaving_ && !payload.empty() && payload != core_->config.clientId) {
        // Two Korvels took the site at the same moment: the lower client id keeps it.
        if (std::string(payload) < core_->config.clientId) {
          holding_ = false;
          seenStatus_ = kOnline;
          Decide();
        } else {
          PublishText(t.Owner(), core_->config.clientId, kStatusQos, true);
        }
      }
      return;
    }
    if (!holding_) return;
    if (topic == t.HomeAssistantStatus()) {
      if (payload == kOnline && !discoveryDue_) {
        std::uniform_int_distribution<int> delay(500, 3000);
        discoveryDue_ = Clock::now() + milliseconds(delay(rng_));
      }
      return;
    }
    if (!core_->config.commands) return;
    const Clock::time_point now = Clock::now();
    Command c = gate_.Judge(topic, payload, m->retain, now);
    std::lock_guard<std::mutex> lock(core_->m);
    if (!c.taken && !core_->refusals.Add(c, now)) return;  // counted for the minute's summary
    core_->commands.Add(std::move(c));
  }

  std::shared_ptr<MqttLink::Core> core_;
  mosquitto* mosq_ = nullptr;
  CommandGate gate_;
  std::mt19937 rng_;
  bool protocol5_ = true;  // MQTT 5 until a broker refuses it
  bool retryNow_ = false;  // the next attempt without a wait (after falling back to 3.1.1)
  bool accepted_ = false;  // the broker accepted this connection and it is up
  bool holding_ = false;   // ... and the site is ours: states published, commands taken
  int offlineMid_ = 0;     // the goodbye's offline, until the broker acknowledges it
  bool offlineAcked_ = false;
  bool leaving_ = false;      // Goodbye has begun
  bool refused_ = false;      // the broker refused this attempt
  bool endSaid_ = false;      // the end of this attempt's connection has been handled
  bool messageSaid_ = false;  // a problem went to the window since the site was last held
  RetryDelay retry_;
  std::optional<Clock::time_point> discoveryDue_;
  std::optional<Clock::time_point> checkDue_;  // the site check is under way until then
  std::string seenStatus_, seenOwner_;
  std::string seenPlatform_;  // the relays' platform in the retained discovery message         //
                              // the site's status and owner as last seen
  std::string lastProblem_;
  std::string sslErrors_;          // what libmosquitto logged as errors during this attempt
  std::vector<int> refusalsSaid_;  // the publish and subscribe results said on this connection
};

}  // namespace

MqttLink::MqttLink(std::shared_ptr<Core> core) : core_(std::move(core)) {}

std::unique_ptr<MqttLink> MqttLink::Start(const MqttConfig& config, LinkOptions options) {
  static std::once_flag libraryReady;
  std::call_once(libraryReady, [] { mosquitto_lib_init(); });

  auto core = std::make_shared<Core>(config, std::move(options));
  core->wakeFd.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!core->wakeFd) return nullptr;
  // The discovery message is the first retained topic, so it always goes out before the states.
  core->outbox.SetRetained(core->topics.Discovery(),
                           DiscoveryPayload(core->topics, core->discovery));

  std::unique_ptr<MqttLink> link(new MqttLink(core));
  // The thread starts with every signal blocked: signals stay with the program's thread, and
  // a write to a closed TLS socket gives EPIPE instead of SIGPIPE.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    link->thread_ = std::thread([core] { Session(core).Run(); });
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return nullptr;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_setname_np(link->thread_.native_handle(), "korvel-mqtt");
  return link;
}

MqttLink::~MqttLink() { Stop(); }

// Every publish from the program's thread: under the lock, unless the link was stopped,
// `change` sets what the outbox is to send; then the link's thread is woken.
template <typename Change>
void MqttLink::Hand(Change change) {
  {
    std::lock_guard<std::mutex> lock(core_->m);
    if (core_->stop) return;
    change(*core_);
  }
  core_->Wake();
}

void MqttLink::PublishRelays(uint8_t byte) {
  Hand([byte](Core& c) {
    for (int n = 1; n <= kRelays; ++n)
      c.outbox.SetRetained(c.topics.RelayState(n), RelayPayload(byte, n));
  });
}

void MqttLink::PublishPort(std::string_view problem) {
  Hand([problem](Core& c) {
    c.outbox.SetRetained(c.topics.Port(), PortPayload(problem));
    c.outbox.SetRetained(c.topics.PortAttributes(), PortAttributesPayload(problem));
  });
}

void MqttLink::PublishNext(std::string_view iso) {
  Hand([iso](Core& c) { c.outbox.SetRetained(c.topics.Next(), std::string(iso)); });
}

void MqttLink::PublishLast(std::string_view timeText, int byte) {
  Hand([=](Core& c) { c.outbox.SetRetained(c.topics.Last(), LastPayload(timeText, byte)); });
}

void MqttLink::PublishEvent(std::string_view line) {
  Hand([line](Core& c) { c.outbox.AddEvent(c.topics.Event(), std::string(line)); });
}

void MqttLink::PublishNames(const std::array<std::string, kRelays>& names) {
  Hand([&names](Core& c) {
    c.discovery.names = names;
    c.outbox.SetRetained(c.topics.Discovery(), DiscoveryPayload(c.topics, c.discovery));
  });
}

std::vector<Command> MqttLink::TakeCommands() {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(core_->m);
  std::vector<Command> out = core_->commands.Take();
  if (!out.empty() && out.back().kind == Command::Kind::kDropped &&
      !core_->refusals.Add(out.back(), now))
    out.pop_back();
  for (Command& summary : core_->refusals.Due(now)) out.push_back(std::move(summary));
  return out;
}

std::vector<std::string> MqttLink::TakeMessages() {
  std::lock_guard<std::mutex> lock(core_->m);
  std::vector<std::string> out;
  out.swap(core_->messages);
  return out;
}

std::vector<Command> MqttLink::TakeLastCommands() {
  std::vector<Command> out = TakeCommands();
  std::lock_guard<std::mutex> lock(core_->m);
  for (Command& summary : core_->refusals.Flush()) out.push_back(std::move(summary));
  return out;
}

std::string MqttLink::Marker() const {
  if (core_->aside) return "[MQTT site in use]";
  if (core_->down && !core_->connected) return "[MQTT down]";
  return {};
}

std::vector<std::string> MqttLink::TakeNotes() {
  std::lock_guard<std::mutex> lock(core_->m);
  std::vector<std::string> out;
  out.swap(core_->notes);
  return out;
}

bool MqttLink::connected() const { return core_->connected; }

void MqttLink::Stop(milliseconds wait) {
  {
    std::lock_guard<std::mutex> lock(core_->m);
    core_->stop = true;
  }
  core_->Wake();
  if (!thread_.joinable()) return;
  bool done;
  {
    std::unique_lock<std::mutex> lock(core_->m);
    done = core_->finishedCv.wait_for(lock, wait, [&] { return core_->finished; });
  }
  if (done)
    thread_.join();
  else
    thread_.detach();  // it holds its own share of the core and ends by itself
}

}  // namespace korvel::mqtt
