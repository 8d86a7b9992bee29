#pragma once

class QWidget;

// The small caption bar with only a close button, and no resizing.
void setToolWindowFrame(QWidget *window);
// The program's light blue window background.
void setWindowBackground(QWidget *window);
// Makes a window visible and brings it to the front; windows are never created twice.
void showWindow(QWidget *window);
