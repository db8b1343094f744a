#include "uMonitor.h"

#include "ui_uMonitor.h"

TMonitor* Monitor = nullptr;

TMonitor::TMonitor(QObject* Owner) : TForm(Owner), ui(new Ui::Monitor) {
    ui->setupUi(this);
    Image1 = ui->Image1;
    Image2 = ui->Image2;
    Image3 = ui->Image3;
    Image4 = ui->Image4;
    Bevel1 = ui->Bevel1;
    Label1 = ui->Label1;
    Panel1 = ui->Panel1;
    ToolBar1 = ui->ToolBar1;
    SpeedButton1 = ui->SpeedButton1;
    Timer1 = new TTimer(this);
    PopupMenu1 = new TPopupMenu(this);
    miOpen = new TMenuItem(PopupMenu1);
    miClose = new TMenuItem(PopupMenu1);
    N1 = new TMenuItem(PopupMenu1);
    miSetting = new TMenuItem(PopupMenu1);
    miAbout = new TMenuItem(PopupMenu1);
    N2 = new TMenuItem(PopupMenu1);
    miExit = new TMenuItem(PopupMenu1);
    InitTrayAndWindow();
}

TMonitor::~TMonitor() = default;

void TMonitor::FormCreate(QObject*) {}
void TMonitor::FormShow(QObject*) {}
void TMonitor::FormCloseQuery(QObject*, bool&) {}
void TMonitor::miExitClick(QObject*) {}
