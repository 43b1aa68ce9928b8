#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUiLoader>

#include <functional>

class QWidget;

// Loads window descriptions (.ui files) by name at run time and builds the kit's and the
// application's own widget classes from them.
//
// A description "Name" is the file "Name.ui" in the first search folder that has it (the
// compiled-in ":/penloft" comes first). A class named in a description must be a Qt widget or a
// class registered here; after the build every widget is checked to be exactly the class the
// description names, because QUiLoader silently falls back to a base class. A description that
// is missing, malformed or names an unknown class logs "Failed to load Name.nib" and gives
// nothing.
//
// A description holds widgets only: its owner (the controller that loads it) finds its outlets by
// object name with outlet<T>() and connects them itself.
class PlWindowDescriptionLoader : public QUiLoader
{
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    // What the loading controller takes part in. Every member is optional.
    struct Owner
    {
        // Called with the built description before any awakeFromNib: find outlets here.
        std::function<void(QWidget* root)> connectOutlets;
        // The owner's own awakeFromNib, called after the widgets' ones.
        std::function<void()> awakeFromNib;
        // An auxiliary description loaded for an existing owner: the main controller's
        // setIsRunningAccessory, called with true before the load and false after it (also when
        // the load fails), so that an owner whose set-up must not run twice can return at once
        // from its awakeFromNib.
        std::function<void(bool)> setIsRunningAccessory;
    };

    // Makes `className` available to descriptions. `exactClass` is the class the factory makes;
    // a widget of another class fails the load. Registering a name again replaces the factory.
    static void registerClass(const QMetaObject& exactClass, Factory factory);
    template <class T> static void registerClass()
    {
        registerClass(T::staticMetaObject, [](QWidget* parent) -> QWidget* { return new T(parent); });
    }
    static bool isClassRegistered(const QString& className);

    // Folders searched after the compiled-in descriptions (tests add their own).
    static void addSearchFolder(const QString& folder);
    static QString pathForDescription(const QString& name);

    // Builds the description `name` as a child of `parent` (or as a window). Every built widget
    // that implements PlAwakeFromNib gets awakeFromNib() once the whole description is built and
    // its outlets are connected. Returns nothing when the load fails.
    static QWidget* load(const QString& name, QWidget* parent = nullptr, const Owner& owner = {});

    // Finds the outlet `name` under `root` (or `root` itself) of exactly the class `exactClass`;
    // logs "Missing outlet ..." and gives nothing when there is none.
    static QObject* findOutlet(QObject* root, const QString& name, const QMetaObject& exactClass);
    template <class T> static T* outlet(QObject* root, const QString& name)
    {
        return static_cast<T*>(findOutlet(root, name, T::staticMetaObject));
    }

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

private:
    PlWindowDescriptionLoader() = default;

    struct Built
    {
        QPointer<QWidget> widget;
        QString className;
    };
    QList<Built> m_built;
    QStringList m_unknownClasses;
};
