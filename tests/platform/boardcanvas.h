// A board window for engine tests: keeps the newest picture the engine drew in it
// and the board last hidden there.
#pragma once

#include "orv/iboardwindow.h"

#include <QImage>

#include <mutex>
#include <string>

class Canvas : public kovi::orv::IBoardCanvas {
public:
    // The window id is tied to this object's lifetime: created here with this object as the
    // receiver of pictures, destroyed in the destructor.
    Canvas() : window(kovi::orv::BoardWindow::create(this)) {}
    ~Canvas() override { kovi::orv::BoardWindow::destroy(window); }

    void onBoardPicture(const kovi::orv::BoardPicture& p) override
    {
        // This QImage only wraps the engine's buffer; copy() below makes the picture independent
        // of it.
        QImage img(p.data, p.width, p.height, p.stride, QImage::Format_ARGB32);
        std::lock_guard<std::mutex> lock(m);
        picture = img.copy();
        board = p.boardId;
        ++pictures;
    }
    void onBoardHidden(const kovi::orv::BoardId& id) override
    {
        // After a hide, current() returns a null image, while board and pictures keep their last
        // values.
        std::lock_guard<std::mutex> lock(m);
        picture = QImage();
        hidden = id;
    }
    QImage current()
    {
        std::lock_guard<std::mutex> lock(m);
        return picture;
    }
    std::string hiddenBoard()
    {
        std::lock_guard<std::mutex> lock(m);
        return hidden;
    }

    const int window;
    // Guards the fields below, written by callbacks and read by the test.
    std::mutex m;
    QImage picture;
    kovi::orv::BoardId board;
    std::string hidden;
    int pictures = 0;
};
