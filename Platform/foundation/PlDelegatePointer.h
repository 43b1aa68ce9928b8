#pragma once

#include <QObject>
#include <QPointer>

// A non-owning pointer to a delegate, which is an abstract class and not necessarily a QObject.
// When the delegate is also a QObject its destruction is noticed and the pointer reads null, as
// a QPointer would; a plain delegate must outlive its use, as with any raw back pointer.
template <class Delegate> class PlDelegatePointer
{
public:
    PlDelegatePointer() = default;
    PlDelegatePointer(Delegate* delegate) { *this = delegate; }

    PlDelegatePointer& operator=(Delegate* delegate)
    {
        m_delegate = delegate;
        m_object = dynamic_cast<QObject*>(delegate);
        m_isObject = !m_object.isNull();
        return *this;
    }

    Delegate* get() const { return m_isObject && m_object.isNull() ? nullptr : m_delegate; }
    operator Delegate*() const { return get(); }
    Delegate* operator->() const { return get(); }

private:
    Delegate* m_delegate = nullptr;
    QPointer<QObject> m_object;
    bool m_isObject = false;
};
