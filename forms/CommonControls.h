#pragma once
// Common controls 6, which draws the standard controls in the system's visual style.

// Loads it, once, from the side-by-side store as the manifest asks, before the first control is
// made; it then stays for the life of the process: the controls' classes live in it.
void LoadCommonControls6();
