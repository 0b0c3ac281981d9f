// The x87 unit's rounding precision, which the host owns and the plug-in inherits.
// MinGW's maths library computes sin, cos and pow on the x87 unit, so the Windows
// builds of the plug-in answer according to the precision of the calling thread.
#pragma once

/// Sets the calling thread's x87 unit to round to double precision (53 bits), the
/// state in which Windows starts every thread and in which hosts built with
/// Microsoft's compiler run. MinGW's start-up code sets extended precision (64 bits)
/// instead. Returns false on processors without an x87 unit.
bool useWindowsX87Precision();
