#pragma once
// Files the diagnostics pages save: a widget's picture as PNG and text
// (CSV), each written to a temporary file and renamed over the target, so
// that a failed write leaves an older file as it was.

#include <QString>

class QWidget;

bool SaveWidgetPng(QWidget* widget, const QString& path, QString* error = nullptr);
bool SaveTextFile(const QString& path, const QString& text, QString* error = nullptr);
