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
