/*
 * Checks that a PlDelegatePointer reads null once a delegate that is also a QObject is destroyed,
 * and hands back a delegate that is not one as it was given.
 */
#include "PenloftTest.h"
#include "PlDelegatePointer.h"

#include <memory>

namespace {
class Listener
{
public:
    virtual ~Listener() = default;
    virtual void heard() {}
};

// Listener is the second base and no QObject itself, so the tests cast to Listener before they
// compare addresses.
class ObjectListener : public QObject, public Listener
{
};

class PlainListener : public Listener
{
};
} // namespace

class TestPlDelegatePointer : public QObject
{
    Q_OBJECT
private slots:
    void objectDelegateReadsNullOnceDestroyed();
    void plainDelegateIsKeptAsGiven();
};

void TestPlDelegatePointer::objectDelegateReadsNullOnceDestroyed()
{
    auto delegate = std::make_unique<ObjectListener>();
    PlDelegatePointer<Listener> pointer(delegate.get());
    QCOMPARE(pointer.get(), static_cast<Listener*>(delegate.get()));
    // Destroys the listener without telling the pointer, which has to notice by itself.
    delegate.reset();
    QVERIFY(pointer.get() == nullptr);
    QVERIFY(!pointer);

    // Given again, it follows the new delegate.
    ObjectListener another;
    pointer = &another;
    QCOMPARE(pointer.get(), static_cast<Listener*>(&another));
    pointer = nullptr;
    QVERIFY(pointer.get() == nullptr);
}

void TestPlDelegatePointer::plainDelegateIsKeptAsGiven()
{
    PlainListener plain;
    PlDelegatePointer<Listener> pointer(&plain);
    QCOMPARE(pointer.get(), static_cast<Listener*>(&plain));
}

PENLOFT_TEST_MAIN(TestPlDelegatePointer)
#include "tst_pldelegatepointer.moc"
