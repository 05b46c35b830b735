#pragma once
// The keys the controls take and the Tab order's round: one set of rules for the window
// (window_ui.h) and the file dialog (file_dialog.h).
#include <functional>
#include <optional>
#include <vector>

#include "platform/controls.h"
#include "platform/keys.h"

namespace korvel {

// The row a list key moves the selection of a list of `count` rows to, `page` rows shown:
// Up and Down one row, PageUp and PageDown a page, Home and End the first and the last row,
// never past either end; from no selection (-1) Up, Down and PageUp go to the first row and
// PageDown a page below it. nullopt for any other key, and for an empty list.
std::optional<int> ListKeyTarget(Key::Type key, int selected, int count, int page);

// The caret and deleting keys of a text box: Backspace and Delete, Left, Right, Home and End.
// Applies the key and says true; false for any other key, which it leaves alone.
bool TextBoxEditKey(TextBox& t, Key::Type key);

// The control of `order` after `current` (before it when backward), going round to `current`
// itself last, that `takes` accepts; when `current` is not in the order, the first one (the
// last when backward) that it accepts. nullptr when it accepts none.
Control* NextInTabOrder(const std::vector<Control*>& order, const Control* current, bool backward,
                        const std::function<bool(const Control&)>& takes);

}  // namespace korvel
