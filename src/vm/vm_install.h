// Installs the interpreter into the running engine: the code entries' bytecode runner, the CODE
// and string-table readers it needs, the try hooks, debug_get_callstack and the error report's
// view of the running interpreter.
#pragma once

void Vm_Install();
// The interpreter's part of debug_event: "VMBadRefsIgnore" and "VMBadRefsCrash".
void VM_SetBadRefsIgnored(bool on);
