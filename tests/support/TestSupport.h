#pragma once
#include <QString>
#include <functional>

namespace testsupport {

// Runs the event loop until pred() is true or timeoutMs passed; returns pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// Paths of the build tree and the source tree (for built tools such as
// reader-sim and for fixtures).
QString buildDir();
QString sourceDir();
QString toolPath(const QString& name); // built executable by target name

} // namespace testsupport
