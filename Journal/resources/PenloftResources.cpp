/*
 * Registers the penloft resource collection from global scope, as Q_INIT_RESOURCE requires.
 */
#include "PenloftResources.h"

#include <QtGlobal>

void penloftInitResources()
{
    Q_INIT_RESOURCE(penloft);
}
