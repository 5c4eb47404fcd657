// Module page over one engine module: keeps the module and listens to it.
#pragma once

#include "modules/cmodbase.h"

template <typename Module, typename Listener>
class CDetailMod : public CModBase, public Listener {
public:
    CDetailMod(QWidget* roomWnd, Module* module) : CModBase(roomWnd), _module(module)
    {
        if (_module)
            _module->setListener(static_cast<Listener*>(this));
    }
    // The room window releases the room, which ends the module's callbacks,
    // before it deletes its pages; nothing is unregistered here.
    ~CDetailMod() override { _module = nullptr; }

    Module* module() const { return _module; }

protected:
    Module* _module;
};
