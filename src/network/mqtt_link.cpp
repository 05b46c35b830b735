#include "network/mqtt_link.h"

#include <mosquitto.h>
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
#include "platform/linux/error_text.h"
#include "platform/linux/unique_fd.h"

namespace korvel::mqtt {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

constexpr seconds kFirstRetry{1};
constexpr seconds kLongestRetry{60};
// The link's own bound for saying offline at the end; below kStopWait so that Stop normally
// finds the thread done.
constexpr milliseconds kGoodbyeBound{800};
constexpr size_t kNoteBound = 16;
constexpr int kStateQos = 0;   // states are sent again on every connection anyway
constexpr int kStatusQos = 1;  // online, offline and the last will

int MsUntil(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  return static_cast<int>(std::chrono::ceil<milliseconds>(when - now).count());
}

// A failed handshake, whether the connect call itself got that far or a later read did.
constexpr const char* kTlsFailed =
    "TLS failed: the broker's certificate is not signed by the CA file, does not name the "
    "host, or the broker does not speak TLS";

std::string ConnectError(int rc, int savedErrno) {
  if (rc == MOSQ_ERR_EAI) return "the host name cannot be resolved";
  if (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE) return kTlsFailed;
  if (rc == MOSQ_ERR_ERRNO) return ErrorText(savedErrno);
  return mosquitto_strerror(rc);
}

std::string LossReason(int rc, int savedErrno) {
  switch (rc) {
    case MOSQ_ERR_KEEPALIVE: return "the broker did not answer in time";
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE: return kTlsFailed;
    case MOSQ_ERR_CONN_LOST: return "the broker closed the connection";
    case MOSQ_ERR_ERRNO: return savedErrno ? ErrorText(savedErrno) : "the connection failed";
    default: return mosquitto_strerror(rc);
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
  // Under `m`.
  void Note(std::string text) {
    notes.push_back(std::move(text));
    if (notes.size() > kNoteBound) notes.erase(notes.begin());
  }
  std::string Where() const {
    return config.host + ":" + std::to_string(config.port) + (config.tls() ? " (TLS)" : "");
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
  bool stop = false;
  bool finished = false;
  std::condition_variable finishedCv;

  std::atomic<bool> connected{false};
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
      Note("cannot start the MQTT client: " + ErrorText(errno));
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
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (!c.user.empty())
      mosquitto_username_pw_set(mosq_, c.user.c_str(),
                                c.password.empty() ? nullptr : c.password.c_str());
    const std::string status = core_->topics.Status();
    mosquitto_will_set(mosq_, status.c_str(), static_cast<int>(std::strlen(kOffline)), kOffline,
                       kStatusQos, true);
    if (c.tls()) {
      const int rc = mosquitto_tls_set(mosq_, c.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
      if (rc != MOSQ_ERR_SUCCESS) {
        Note("cannot use the CA file " + c.caFile + ": " + mosquitto_strerror(rc));
        return false;
      }
      // Verify the broker's certificate (SSL_VERIFY_PEER) and its name; never insecure.
      mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr);
      mosquitto_tls_insecure_set(mosq_, false);
    }
    mosquitto_connect_callback_set(mosq_, &Session::OnConnect);
    mosquitto_disconnect_callback_set(mosq_, &Session::OnDisconnect);
    mosquitto_message_callback_set(mosq_, &Session::OnMessage);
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
        // The name lookup and the start of the TCP connect happen here, on this thread.
        const int rc = mosquitto_connect_async(mosq_, core_->config.host.c_str(),
                                               core_->config.port, core_->options.keepaliveSeconds);
        const int savedErrno = errno;
        if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(mosq_) < 0) {
          Problem(ConnectError(rc, savedErrno));
          nextAttempt = Clock::now() + NextDelay();
          continue;
        }
        open = true;
        refused_ = false;
        endSaid_ = false;
      }

      if (active_) Flush();
      int savedErrno = 0;
      const int rc = PollOnce(1000, &savedErrno);
      if (active_ && discoveryDue_ && Clock::now() >= *discoveryDue_) {
        discoveryDue_.reset();
        PublishAll();
      }
      const bool closed = mosquitto_socket(mosq_) < 0;
      if (closed || rc != MOSQ_ERR_SUCCESS) {
        // Some failures (a TLS handshake refused) end the connection without the disconnect
        // callback; an error that leaves the socket open ends it too (the next connect closes
        // the socket).
        if (!endSaid_ && rc != MOSQ_ERR_SUCCESS) Ended(rc, savedErrno);
        open = false;
        active_ = false;
        core_->connected = false;
        nextAttempt = Clock::now() + NextDelay();
      }
    }
    Goodbye();
  }

  // Waits for the socket or a wake-up, at most `maxMs` (less when the discovery message is
  // due sooner), then lets libmosquitto read, write and keep the connection alive. Returns
  // libmosquitto's result, with errno as it was then in *savedErrno.
  int PollOnce(int maxMs, int* savedErrno) {
    const int sock = mosquitto_socket(mosq_);
    int timeout = maxMs;
    if (discoveryDue_) timeout = std::min(timeout, MsUntil(*discoveryDue_, Clock::now()));
    pollfd fds[2] = {
        {sock, static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0},
        {core_->wakeFd.get(), POLLIN, 0}};
    if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) core_->DrainWake();
    // With a zero timeout this only handles what poll found ready (and the keepalive).
    errno = 0;
    const int rc = mosquitto_loop(mosq_, 0, 1);
    *savedErrno = errno;
    return rc;
  }

  void WaitForWake(int timeoutMs) {
    pollfd fd{core_->wakeFd.get(), POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) > 0) core_->DrainWake();
  }

  Clock::duration NextDelay() {
    const Clock::duration d = retry_;
    retry_ = std::min<Clock::duration>(retry_ * 2, kLongestRetry);
    return d;
  }

  void Publish(const OutMessage& m) {
    mosquitto_publish(mosq_, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()),
                      m.payload.data(), kStateQos, m.retained);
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
    if (active_) {
      // What the program handed over last (the end's own log line, the last states) goes out
      // before offline; libmosquitto writes it all within the bound below.
      std::vector<OutMessage> out;
      {
        std::lock_guard<std::mutex> lock(core_->m);
        out = core_->outbox.TakeChanged();
      }
      for (const OutMessage& m : out) Publish(m);
      const std::string status = core_->topics.Status();
      mosquitto_publish(mosq_, nullptr, status.c_str(), static_cast<int>(std::strlen(kOffline)),
                        kOffline, kStatusQos, true);
      mosquitto_disconnect(mosq_);  // the socket closes once this has gone out
      const Clock::time_point deadline = Clock::now() + kGoodbyeBound;
      while (mosquitto_socket(mosq_) >= 0) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) break;
        pollfd fd{mosquitto_socket(mosq_),
                  static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0};
        poll(&fd, 1, MsUntil(deadline, now));
        if (mosquitto_loop(mosq_, 0, 1) != MOSQ_ERR_SUCCESS) break;
      }
    }
    active_ = false;
    core_->connected = false;
  }

  void Note(std::string text) {
    std::lock_guard<std::mutex> lock(core_->m);
    core_->Note(std::move(text));
  }

  // A failed attempt: said once until the reason changes or a connection is accepted.
  void Problem(const std::string& reason) {
    if (reason == lastProblem_) return;
    lastProblem_ = reason;
    Note("cannot connect to the MQTT broker " + core_->Where() + ": " + reason + "; trying again");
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

  void Connected(int rc) {
    if (rc != 0) {
      refused_ = true;  // the disconnect that follows says nothing more
      Problem(std::string("the broker refused the connection (") + mosquitto_connack_string(rc) +
              ")");
      return;
    }
    active_ = true;
    core_->connected = true;
    retry_ = kFirstRetry;
    lastProblem_.clear();
    discoveryDue_.reset();  // everything goes out now
    Note("connected to the MQTT broker " + core_->Where());

    const Topics& t = core_->topics;
    const std::string status = t.Status(), ha = t.HomeAssistantStatus();
    mosquitto_subscribe(mosq_, nullptr, ha.c_str(), 0);
    if (core_->config.commands) {
      const std::string set = t.RelaySetFilter(), resync = t.Resync();
      mosquitto_subscribe(mosq_, nullptr, set.c_str(), 1);
      mosquitto_subscribe(mosq_, nullptr, resync.c_str(), 1);
    }
    mosquitto_publish(mosq_, nullptr, status.c_str(), static_cast<int>(std::strlen(kOnline)),
                      kOnline, kStatusQos, true);
    PublishAll();
  }

  void Disconnected(int rc, int savedErrno) {
    if (rc == 0) {  // our own disconnect
      active_ = false;
      core_->connected = false;
      return;
    }
    Ended(rc, savedErrno);
  }

  // The connection (or the attempt) ended with `rc`: said once.
  void Ended(int rc, int savedErrno) {
    const bool wasActive = active_;
    active_ = false;
    core_->connected = false;
    if (endSaid_ || refused_) return;  // already said, or after a refusal already said
    endSaid_ = true;
    const std::string reason = LossReason(rc, savedErrno);
    if (wasActive) {
      lastProblem_ = reason;
      Note("connection to the MQTT broker " + core_->Where() + " lost: " + reason +
           "; trying again");
    } else {
      Problem(reason);
    }
  }

  void Message(const mosquitto_message* m) {
    const std::string_view topic(m->topic ? m->topic : "");
    const std::string_view payload(static_cast<const char*>(m->payload),
                                   m->payload ? static_cast<size_t>(m->payloadlen) : 0);
    if (topic == core_->topics.HomeAssistantStatus()) {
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
  bool active_ = false;   // the broker accepted the connection and it is up
  bool refused_ = false;  // the broker refused this attempt
  bool endSaid_ = false;  // the end of this attempt's connection has been handled
  Clock::duration retry_ = kFirstRetry;
  std::optional<Clock::time_point> discoveryDue_;
  std::string lastProblem_;
};

}  // namespace

MqttLink::MqttLink(std::shared_ptr<Core> core) : core_(std::move(core)) {}

std::unique_ptr<MqttLink> MqttLink::Start(const MqttConfig& config, LinkOptions options,
                                          std::string* problem) {
  static std::once_flag libraryReady;
  std::call_once(libraryReady, [] { mosquitto_lib_init(); });

  auto core = std::make_shared<Core>(config, std::move(options));
  core->wakeFd.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!core->wakeFd) {
    if (problem) *problem = "cannot start the MQTT link: " + ErrorText(errno);
    return nullptr;
  }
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
  } catch (const std::system_error& e) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (problem) *problem = std::string("cannot start the MQTT link: ") + e.what();
    return nullptr;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_setname_np(link->thread_.native_handle(), "korvel-mqtt");
  return link;
}

MqttLink::~MqttLink() { Stop(); }

void MqttLink::PublishRelays(uint8_t byte) {
  {
    std::lock_guard<std::mutex> lock(core_->m);
    if (core_->stop) return;
    for (int n = 1; n <= kRelays; ++n)
      core_->outbox.SetRetained(core_->topics.RelayState(n), RelayPayload(byte, n));
  }
  core_->Wake();
}

void MqttLink::PublishPort(std::string_view problem) {
  {
    std::lock_guard<std::mutex> lock(core_->m);
    if (core_->stop) return;
    core_->outbox.SetRetained(core_->topics.Port(), PortPayload(problem));
  }
  core_->Wake();
}

void MqttLink::PublishNext(std::string_view iso) {
  {
    std::lock_guard<std::mutex> lock(core_->m);
    if (core_->stop) return;
    core_->outbox.SetRetained(core_->topics.Next(), std::string(iso));
  }
  core_->Wake();
}

void MqttLink::PublishLast(std::string_view timeText, int byte) {
  {
    std::lock_guard<std::mutex> lock(core_->m);
    if (core_->stop) return;
    core_->outbox.SetRetained(core_->topics.Last(), LastPayload(timeText, byte));
  }
  core_->Wake();
}

void MqttLink::PublishEvent(std::string_view line) {
  {
    std::lock_guard<std::mutex> lock(core_->m);
    if (core_->stop) return;
    core_->outbox.AddEvent(core_->topics.Event(), std::string(line));
  }
  core_->Wake();
}

void MqttLink::PublishNames(const std::array<std::string, kRelays>& names) {
  {
    std::lock_guard<std::mutex> lock(core_->m);
    if (core_->stop) return;
    core_->discovery.names = names;
    core_->outbox.SetRetained(core_->topics.Discovery(),
                              DiscoveryPayload(core_->topics, core_->discovery));
  }
  core_->Wake();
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
