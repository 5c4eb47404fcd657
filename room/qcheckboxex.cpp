/*
 * Passes the text and parent to QCheckBox; bitValue and deviceId keep their in-class defaults.
 */
#include "room/qcheckboxex.h"

QCheckBoxEx::QCheckBoxEx(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}
