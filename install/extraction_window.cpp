#include "install/extraction_window.h"

#include "toolkit/image.h"
#include "toolkit/label.h"
#include "toolkit/progress_bar.h"

namespace installer::install {

using namespace toolkit;

void TForm4::BindComponents() {
  Image1 = Component<TImage>("Image1");
  Label1 = Component<TLabel>("Label1");
  Label2 = Component<TLabel>("Label2");
  Label3 = Component<TLabel>("Label3");
  ProgressBar1 = Component<TProgressBar>("ProgressBar1");
  Label2->OnClick = [this] { Label2Click(); };
}

void TForm4::Label2Click() {}

}  // namespace installer::install
