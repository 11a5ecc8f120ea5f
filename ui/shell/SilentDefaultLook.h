// The process's default look-and-feel while editors are built. A control is
// made with the default before it joins the editor, and a slider or combo
// box makes its text box then; a label's text is a value the label listens
// to, so every text given to such a box posted a message (about 2,500 at
// each opening), and the framework's queue shifts its whole array for each
// one it hands out. This default is the framework's own look but for the
// silence of those boxes' texts (ui/foundation/SilentLabelText.h).
#pragma once

namespace tembra::ui
{
// [message] Makes the silent default the process's default unless a default
// of another kind (a host's or a test's) is set. Kept until the framework
// shuts down.
void useSilentDefaultLook();
} // namespace tembra::ui
