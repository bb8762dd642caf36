// The script tests' stand-in instances, for the interpreter's with-statement tests.
#include "script/fake_world.cpp"
