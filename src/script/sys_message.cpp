/*
 * Hands each message to the installed presenter, or to stderr without one.
 */
#include "script/sys_message.h"

#include <cstdio>

SysMessagePresenter SysMessage_Presenter = nullptr;

void SysMessage_Show(const char* text) {
  if (SysMessage_Presenter != nullptr) {
    SysMessage_Presenter(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text);
}
