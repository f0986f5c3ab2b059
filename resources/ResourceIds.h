// Resource ids shared by TemoHand.rc and the C++ code; kept to plain macros so that
// the resource compiler can read this file too.
#ifndef TEMOHAND_RESOURCE_IDS_H
#define TEMOHAND_RESOURCE_IDS_H

// The lowest icon id, so that Explorer and the task bar take it as the program's icon.
#define IDI_TEMOHAND 1

#endif
