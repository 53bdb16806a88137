#pragma once
#include <QString>
#include <functional>

namespace testsupport {

// Runs the event loop until pred() is true or timeoutMs passed; returns pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// CPU seconds this process has used (all threads).
double cpuSeconds();
// The event loop alone for ms, without polling it: what the program does
// meanwhile is all the CPU it takes (idle checks after a lost device).
void idleFor(int ms);

// Paths of the build tree and the source tree (for built tools such as
// reader-sim and for fixtures).
QString buildDir();
QString sourceDir();
QString toolPath(const QString& name); // built executable by target name

// Makes a folder refuse new files for as long as the object lives: by its
// permissions, or, where they do not bind (root), by the immutable attribute.
// locked() says whether either worked.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(const QString& folder);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool locked() const { return m_locked; }
    void release();

private:
    QString m_folder;
    bool m_locked = false;
    bool m_immutable = false;
};

} // namespace testsupport
