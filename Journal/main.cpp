/*
 * Hands the command line to the application and exits with run()'s result.
 */
#include "TWJournalApplication.h"

int main(int argc, char** argv)
{
    TWJournalApplication app(argc, argv);
    return app.run();
}
