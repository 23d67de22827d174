// ramkor: the picture tool's window program. It reads no command line.
#include "application.h"
#include "dialogs.h"
#include "form1.h"
#include "form2.h"
#include "translations.h"

int main(int argc, char** argv)
{
    ramkor::Application app(argc, argv);
    ramkor::installUkrainianTranslations(app);
    ramkor::QtDialogs dialogs;
    app.setDialogs(&dialogs);

    ramkor::Form1 form1(dialogs);
    ramkor::Form2 form2;
    form1.setAboutBox(&form2);
    form1.show();
    return ramkor::Application::exec();
}
