// Resource and control ids of the Windows dialogs; the tests drive the windows by these.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDI_PROGRAM 128
#define IDS_ABOUT 101
#define IDM_ABOUT 16

#define IDD_ABOUT 100
#define IDD_WAIT 101
#define IDD_CONNECTION 102
#define IDD_STATUS 130

// Connection window (102).
#define IDC_CHECK 1001
#define IDC_SERIAL 1018
#define IDC_PARALLEL 1019
#define IDC_USB 1020
#define IDC_ETHERNET 1021
#define IDC_PORT 1022
#define IDC_SELFTEST 1023
#define IDC_BAUDRATE 1024
#define IDC_DATABITS 1025
#define IDC_PARITY 1026
#define IDC_STOPBITS 1027
#define IDC_IPADDRESS 1028
#define IDC_TCPPORT 1029
#define IDC_RUNMANAGER 1030
#define IDC_FLOWCONTROL 1031
#define IDC_EDITOR 1033
// The editable Parity box's own edit control. A combo box gives it id 1001, the id of the default
// button: a dialog manager that looks the default id up among all descendants would find the edit
// first, and Enter would do nothing while Parity is disabled.
#define IDC_PARITYEDIT 1099
// Added: "Search..." finds the printers on the network of the address shown.
#define IDC_SEARCHNETWORK 1200

// The network search's progress box and the list of the printers found.
#define IDD_SEARCH 160
#define IDD_PRINTERS 161
#define IDC_SEARCHPROGRESS 1201
#define IDC_FOUNDLIST 1202
#define IDC_SEARCHHEADING 1203
#define IDC_SEARCHTEXT 1204

#define IDD_SWITCH_PAGE 105
#define IDD_SETTING_PAGE 131

// Status window (130).
#define IDC_PROGRESS 10
#define IDC_SETTINGSTAB 1010
#define IDC_GETSTATUS 1002
#define IDC_SETSTATUS 1003
#define IDC_SAVESTATUS 1004
#define IDC_LOADSTATUS 1005
#define IDC_INITSTATUS 1006
#define IDC_STATUSEXIT 1007
#define IDC_PRINTCODEPAGE 1009
#define IDC_PRINTSTATUS 1011
// Starts the font sender; this program's own addition.
#define IDC_DOWNLOADFONT 1090

// Memory switch page (105).
#define IDC_SWITCHNUMBER 1000
#define IDC_STATUSLINE 1001
#define IDC_BACK 1009
#define IDC_NEXT 1010
#define IDC_PIN1 1017
#define IDC_PIN2 1026
#define IDC_PIN3 1027
#define IDC_PIN4 1028
#define IDC_PIN5 1029
#define IDC_PIN6 1030
#define IDC_PIN7 1031
#define IDC_PIN8 1032
#define IDC_PINLABEL1 1063
#define IDC_PINLABEL2 1064
#define IDC_PINLABEL3 1065
#define IDC_PINLABEL4 1066
#define IDC_PINLABEL5 1067
#define IDC_PINLABEL6 1068
#define IDC_PINLABEL7 1069
#define IDC_PINLABEL8 1070

// Printer setting page (131).
#define IDC_CODEPAGE 11
#define IDC_PRINTSPEED 1018
#define IDC_PRINTDENSITY 1019
#define IDC_EMULATION 1020
#define IDC_SINGLEBYTEFONT 1021
#define IDC_DOUBLEBYTEFONT 1022
#define IDC_FIRMWARETEXT 1059
#define IDC_LANGUAGETEXT 1060
#define IDC_MODELTEXT 1061

#define IDD_EDITOR 147
#define IDD_RANGE 148
#define IDD_CODEPAGE 149
#define IDD_ADDRESS 151

// Command Test Editor (147); "Close" is IDOK.
#define IDC_WRITECOMMAND 11
#define IDC_LOAD 12
#define IDC_SAVE 13
#define IDC_DRAWER2 14
#define IDC_LINESPACING 15
#define IDC_DRAWER1 16
#define IDC_CLEAR 17
#define IDC_SELECTCODEPAGE 18
#define IDC_PRINTTESTSTRING 19
#define IDC_COMMANDEDIT 1009
#define IDC_BOLD 1012
#define IDC_UNDERLINE 1013
#define IDC_LEFTALIGN 1112
#define IDC_CENTERALIGN 1113
#define IDC_RIGHTALIGN 1114
#define IDC_FONTA 1115
#define IDC_FONTB 1116
#define IDC_NVIMAGE 1117
#define IDC_PAPERCUT 1118
#define IDC_FEED 1119

// Pickers (148, 149, 151).
#define IDC_RANGEVALUE 1009
#define IDC_RANGESPIN 1013
#define IDC_DEFAULTSPACING 1014
#define IDC_CODEPAGELIST 11
#define IDC_ADDRESSLIST 1016
