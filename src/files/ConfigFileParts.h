#pragma once
// What the configuration files read from and write into: the side-bar panel
// values with their kept blocks and customer codes, the register table, the
// reader identity, the link, and the prompts. References into one reader
// session.

class CustomerCodeList;
class PanelController;
class PanelValues;
class PromptRelay;
class ReaderLink;
class RegisterIO;
class RegisterTable;
struct PanelState;
struct ReaderIdentity;

struct ConfigFileParts
{
    PanelValues& values;
    PanelState& state;
    CustomerCodeList& codes;
    PanelController& controller;
    ReaderIdentity& identity;
    RegisterTable& table;
    RegisterIO& registers;
    ReaderLink& link;
    // Counts the failed steps a user skipped, so a restore that went on past
    // one is not reported as complete.
    PromptRelay& prompts;
};
