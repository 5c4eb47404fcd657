/*
 * Passes the parent on to QWidget and gives showItemButtons an empty body.
 */
#include "home/citembase.h"

CitemBase::CitemBase(QWidget* parent) : QWidget(parent) {}

void CitemBase::showItemButtons(bool) {}
