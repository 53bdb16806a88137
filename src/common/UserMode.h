#pragma once
// Who sits at the program: Basic shows the tag list only, Expert the side bar
// and the diagnostics, Torve (the maker's own staff) everything, the raw
// registers and the factory settings included. The Options menu, the command
// line and the visibility rules of every panel use this one type.

enum UserMode : int { UserModeBasic = 0, UserModeExpert = 1, UserModeTorve = 2 };
