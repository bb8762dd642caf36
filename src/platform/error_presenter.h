// The "Code Error" dialog as a message box of the window layer (Abort, Ignore when offered,
// Copy, Clear). With no display it answers as the console presenter does.
#pragma once

class ErrorDialogPresenter;

ErrorDialogPresenter& Platform_ErrorPresenter();
