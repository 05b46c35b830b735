#pragma once
// The whole program on fakes with the window's own keyboard handling and key decoder: a
// porch lamp and a pump in a time file and korvel.ini in a temporary directory, the wiring,
// and, from Start, the start-up load at 05:00:00. A test may change the wiring between the
// constructor and Start.
#include <gtest/gtest.h>

#include <string>

#include "app/wiring/wiring.h"
#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "platform/terminal/keydecoder.h"
#include "platform/terminal/window_ui.h"
#include "schedule/load_sequence.h"

namespace korvel::test {

class WindowProgramTest : public ::testing::Test {
 protected:
  WindowProgramTest() {
    p.cwd.path = dir.path();
    dir.Write("PORCH.TXT",
              "1\r\nPorch lamp\r\n18:00:00 23:30:00\r\n2\r\nPump\r\n06:00:00 06:15:00\r\n");
    dir.Write("korvel.ini", " 888\r\n" + dir.File("PORCH.TXT") + "\r\nno\r\n");
    WireForm(p.state);
  }
  void Start() {
    p.clock.Set(5, 0, 0);
    StartUp(p.state);
    ui.FocusFirst();
  }
  // Bytes from the terminal, as one read.
  void Feed(const std::string& bytes) {
    for (const Key& k : decoder.Feed(bytes)) ui.OnKey(k);
  }

  TempDir dir;
  TestProgram p;
  Form1& f = p.form;
  WindowUi ui{WindowView{f.window, f.menus, f.drawOrder, f.tabOrder}};
  KeyDecoder decoder;
};

}  // namespace korvel::test
