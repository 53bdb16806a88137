#pragma once
// The reader session against the in-memory reader holding the register
// picture the register and region tests start from.

#include "SessionFixture.h"

class RegisterFixture : public testsupport::SessionFixture
{
protected:
    void SetUp() override
    {
        for (int a = 0; a <= 0x19; ++a)
            reader.registers[a] = 0x10 + a;
        reader.registers[0x15] = 0x00000A;
        reader.registers[0x81] = 8657;
        reader.registers[0x8C] = 2;
        reader.channels[0] = {8657, 8663, 8669, 8675};
        reader.channels[1] = {9025, 9035, 9045};
        reader.channels[15] = {8669};
    }

    QStringList writes() const { return reader.writes(); }
};
