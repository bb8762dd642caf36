// The interaction family: message boxes, questions and text inputs (modal and asynchronous),
// logins, file pickers, high scores and the legacy splash settings, then the input rows.
//
// Asynchronous dialogs are shown one at a time, oldest first, modeless: the pump polls the one on
// screen each frame while the game runs on. The answer finishes the request (state 7) and the
// pump delivers an ev_dialog_async event:
//   input, question: "id", "result", "value", "status";  message: "id", "status";
//   login: "id", "username", "password", "status" - the password reaches only the handler of the
//   instance that asked; every other handler sees it empty.
#pragma once

#include <string>

void InitInteractionFunctions();
// Forgets pending dialogs and closes the one on screen (shutdown, tests).
void DialogAsync_Reset();
// The caption of every dialog (the game's display name).
const std::string& Dialog_Caption();
