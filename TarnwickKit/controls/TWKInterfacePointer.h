#pragma once

#include <QObject>
#include <QPointer>

// A non-owning pointer to a delegate or data source, which the controls never own. When the
// object is also a QObject its destruction is noticed and the pointer reads null from then on;
// any other object must outlive its use or be unset by its owner.
template <class Interface> class TWKInterfacePointer
{
public:
    TWKInterfacePointer& operator=(Interface* pointer)
    {
        m_pointer = pointer;
        m_object = dynamic_cast<QObject*>(pointer);
        m_isObject = m_object != nullptr;
        return *this;
    }
    Interface* get() const { return m_isObject && !m_object ? nullptr : m_pointer; }
    Interface* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    Interface* m_pointer = nullptr;
    QPointer<QObject> m_object;
    bool m_isObject = false;
};
