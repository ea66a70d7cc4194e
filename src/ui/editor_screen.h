#pragma once
// EditorScreen: the root widget and the one screen of the application. It owns the editor
// model, the seven panels, the export settings and items, and the modal slot (through
// RootWidget); it lays the panels out, paints them with the status message and the tooltip on
// top, routes input and turns keys into editing operations.
//
// Created once by the main window after the renderer exists; lives until the main window is
// destroyed. UI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/editor_state.h"
#include "export/export_planning.h"
#include "export/export_settings.h"
#include "media/i_media_source.h"
#include "ui/root_widget.h"

namespace zx::ui {

class ExportSetupModal;

// The panels in hit-test (and paint) order.
enum class PanelSlot : uint8_t {
    TitleBar = 0,
    Rail = 1,
    Library = 2,
    Player = 3,
    Transport = 4,
    RangeBar = 5,
    Timeline = 6,
};
inline constexpr std::size_t kPanelCount = 7;

// Implemented by the title bar: before every paint the screen hands it the document text
// (project name with ".zxp") and the modified mark.
class ExportProgressModal;

class IDocumentTitle {
  public:
    virtual ~IDocumentTitle() = default;
    virtual void SetDocument(const std::string& text, bool modified) = 0;
};

class EditorScreen : public RootWidget {
  public:
    // Publishes `editor` in the context (plus showModal and closeModal through RootWidget),
    // gives the editor model the context's clock and installs its onChanged.
    explicit EditorScreen(UIContext& context);
    ~EditorScreen() override;

    core::EditorState& Editor() { return editor_; }
    // The media sources the panels draw pictures from; published as UIContext::mediaSources.
    MediaSourceMap& MediaSources() { return mediaSources_; }
    core::ExportSettings& Settings() { return exportSettings_; }
    const std::vector<core::ExportItem>& ExportItems() const { return exportItems_; }

    Widget* Panel(PanelSlot slot) const { return panels_[static_cast<std::size_t>(slot)].get(); }
    // Replaces a panel (the real panels, or test doubles); the screen owns it. Takes effect
    // at the next Layout.
    void SetPanel(PanelSlot slot, std::unique_ptr<Widget> panel);

    // The application menu at a point (the title bar's caption, right button).
    void OpenAppMenu(Pt p);

    // Export (editor_screen_export.cpp). Opens the setup dialog with these items (they replace
    // the stored export items) and asks for their analysis; playback stops first.
    void OpenExportSetup(std::vector<core::ExportItem> items);
    // The open setup dialog, or null (none open, closing, or replaced by another modal).
    ExportSetupModal* SetupDialog() const;
    // Hands an analysis result to the open setup dialog; false (result dropped) when none is
    // open.
    bool DeliverExportAnalysis(std::vector<std::uint8_t> onKeyframe,
                               std::vector<std::string> videoCodecNames,
                               std::vector<std::string> audioCodecNames);
    // Opens the settings dialog (menu item and title bar button): the screen installs one
    // that shows SettingsModal; nothing happens while it is empty.
    std::function<void()> openSettings;

    // Opens the export progress dialog for a job the engine has started (playback stops).
    void OpenExportProgress(const std::vector<core::ExportItem>& items, const std::string& folder);
    // The progress dialog while it is the open modal without a pending close, else null.
    ExportProgressModal* ProgressDialog() const;
    // Hands a job's log line to the progress dialog while it is the open modal; else dropped.
    void AppendExportLog(const std::string& line);

    // Makes the library check again, at its next paint, whether the files of its entries are
    // still there. Also done by itself whenever the panels come back from under a dialog that
    // hid them.
    void RecheckSources();

    // RootWidget
    bool IsAnimating() override;
    void Tick(double elapsed) override;

    // The status message is drawn while it is younger than this.
    static constexpr double kStatusLife = 2.96;

  protected:
    void LayoutPanels() override;
    void PaintScreen(gfx::IRenderer& r, bool editorHidden) override;
    void PaintOverlay(gfx::IRenderer& r) override;
    bool OnShortcut(const KeyEvent& e) override;
    Widget* TimeEntryPanel() override;

  private:
    void PublishPanels();
    // The editor model's export requests (the timeline's, the selection's).
    void InstallExportHooks();
    void PaintStatus(gfx::IRenderer& r);
    void RunMenuItem(int index);

    core::EditorState editor_;
    MediaSourceMap mediaSources_;  // outlives the panels, which draw from it
    core::ExportSettings exportSettings_;
    std::vector<core::ExportItem> exportItems_;
    ExportSetupModal* setupDialog_ = nullptr;  // not owned: the modal slot owns it
    std::array<std::unique_ptr<Widget>, kPanelCount> panels_;
    bool editorWasHidden_ = false;  // the panels were not painted in the last frame
};

}  // namespace zx::ui
