// Commands of the tree views: the menu bar's commands a view carries out or sets the state of,
// and the views' shortcut menu. Shared by the program's resource script and the code.
#pragma once

#define IDR_VIEW_POPUP 102

// Commands of menu 2000.
#define CMD_CLOSE_WINDOW 2045
#define CMD_CUT 2110
#define CMD_COPY 2115
#define CMD_PASTE 2119
#define CMD_PASTE_RIGHT 2120
#define CMD_PASTE_LEFT 2121
#define CMD_PASTE_UP 2122
#define CMD_PASTE_DOWN 2123
#define CMD_INSERT_RIGHT 2125
#define CMD_INSERT_LEFT 2130
#define CMD_INSERT_UP 2135
#define CMD_INSERT_DOWN 2140
#define CMD_CHOOSE 2150
#define CMD_REMOVE 2155
#define CMD_DELETE 2157
#define CMD_FIND 2160
#define CMD_ELEMENT 2170
#define CMD_ATTLIST 2175
#define CMD_OTHER_ENTITIES 2176
#define CMD_NOTATIONS 2177
#define CMD_EXTERNAL_PE 2178
#define CMD_ZOOM_IN 2206
#define CMD_FULL_VIEW 2208
#define CMD_FIT_SUBTREE 2209
#define CMD_TRACK 2210
#define CMD_BLACK_WHITE 2212
#define CMD_HORIZONTAL 2215
#define CMD_VERTICAL 2216
#define CMD_EXPAND 2220
#define CMD_EXPAND_ALL 2221
#define CMD_CONTRACT 2222
#define CMD_SHOW_PATH 2225
#define CMD_HIDE_STRUCTURE 2226
#define CMD_POPULATE 2321
#define CMD_OCC_ONE 2340
#define CMD_OCC_ZERO_ONE 2341
#define CMD_OCC_ONE_MORE 2342
#define CMD_OCC_ZERO_MORE 2343
#define CMD_OBJ_ELEMENT 2350
#define CMD_OBJ_PARAM 2351
#define CMD_OBJ_ORDERED 2352
#define CMD_OBJ_UNORDERED 2354
#define CMD_OBJ_SELECTION 2355
#define CMD_INCLUSION 2360
#define CMD_EXCLUSION 2361
#define CMD_TERMINAL 2365
#define CMD_POPUP_ATTLIST 40016
