// What waits to be published: the latest payload of each retained topic, sent when it
// changed and all of it again for a new connection, and a bounded queue of event lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/outbox.h"

namespace korvel::mqtt {
namespace {

OutMessage R(const std::string& topic, const std::string& payload) {
  return {topic, payload, true};
}
OutMessage E(const std::string& line) { return {"ev", line, false}; }

TEST(Outbox, OnlyTheLatestOfARetainedTopicIsKept) {
  Outbox box;
  EXPECT_FALSE(box.HasChanges());
  box.SetRetained("disc", "{}");
  box.SetRetained("r1", "ON");
  box.SetRetained("r1", "OFF");
  box.SetRetained("r1", "ON");
  box.SetRetained("port", "ok");
  EXPECT_TRUE(box.HasChanges());
  EXPECT_EQ(box.TakeChanged(),
            (std::vector<OutMessage>{R("disc", "{}"), R("r1", "ON"), R("port", "ok")}));
  EXPECT_FALSE(box.HasChanges());
  EXPECT_TRUE(box.TakeChanged().empty());

  box.SetRetained("r1", "ON");  // unchanged: nothing to send
  EXPECT_FALSE(box.HasChanges());
  box.SetRetained("port", "unavailable: gone");
  EXPECT_EQ(box.TakeChanged(), (std::vector<OutMessage>{R("port", "unavailable: gone")}));
}

TEST(Outbox, ANewConnectionGetsEveryRetainedTopicInTheOrderFirstSet) {
  Outbox box;
  box.SetRetained("disc", "{}");
  box.SetRetained("r1", "ON");
  box.SetRetained("next", "");
  box.TakeChanged();
  box.SetRetained("disc", "{\"x\":1}");
  box.AddEvent("ev", "a line");
  EXPECT_EQ(box.TakeAll(), (std::vector<OutMessage>{R("disc", "{\"x\":1}"), R("r1", "ON"),
                                                    R("next", ""), E("a line")}));
  EXPECT_FALSE(box.HasChanges());
}

TEST(Outbox, EventsWaitInOrderAndTheOldestGoBeyondTheBound) {
  Outbox box;
  // 32 lines wait; of 100, the newest 32 (68..99) are kept.
  for (int i = 0; i < 100; ++i) box.AddEvent("ev", "line " + std::to_string(i));
  // The newest 32 wait.
  EXPECT_EQ(box.droppedEvents(), 68u);
  const std::vector<OutMessage> got = box.TakeChanged();
  ASSERT_EQ(got.size(), 32u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], E("line " + std::to_string(68 + i)));
  EXPECT_TRUE(box.TakeChanged().empty());  // an event goes out once
}

}  // namespace
}  // namespace korvel::mqtt
