// Message boxes raised by the script runtime. The platform's dialog layer installs the presenter;
// without one the text goes to the release console (headless runs and tests).
#pragma once

using SysMessagePresenter = void (*)(const char* text);

extern SysMessagePresenter SysMessage_Presenter;

void SysMessage_Show(const char* text);
