// SPDX-License-Identifier: GPL-2.0-or-later
// The framework's root class and its events, free of any toolkit.
//
// An event is a closure: an object and one of its member functions, assigned
// as Timer1->OnTimer = {this, &TMonitor::Timer1Timer}. The framework calls it
// with the component that fired it as Sender; an unassigned event does
// nothing.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

class TObject {
public:
    virtual ~TObject() = default;
};

template <class... Args>
class TClosure {
public:
    TClosure() = default;
    template <class Object, class Handler>
        requires std::is_base_of_v<Handler, Object>
    TClosure(Object* object, void (Handler::*method)(TObject*, Args...))
        : call_([object, method](TObject* sender, Args... args) {
              (static_cast<Handler*>(object)->*method)(sender, std::forward<Args>(args)...);
          }) {}
    // Any callable taking the sender and the event's arguments (the tests'
    // witnesses).
    template <class Callable>
        requires std::is_invocable_v<Callable&, TObject*, Args...> &&
                 (!std::is_same_v<std::remove_cvref_t<Callable>, TClosure>)
    TClosure(Callable callable) : call_(std::move(callable)) {}

    explicit operator bool() const { return static_cast<bool>(call_); }
    void operator()(TObject* sender, Args... args) const {
        if (call_) call_(sender, std::forward<Args>(args)...);
    }

private:
    std::function<void(TObject*, Args...)> call_;
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TNotifyEvent = TClosure<>;
using TCloseQueryEvent = TClosure<bool& /*CanClose*/>;
using TCloseEvent = TClosure<TCloseAction& /*Action*/>;
// The pointer's position in the sender's client coordinates.
using TMouseMoveEvent = TClosure<int /*X*/, int /*Y*/>;
