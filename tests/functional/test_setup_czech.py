"""The wizard in Czech: choosing Czech re-reads the window from setup.csy
(texts, buttons, messages, the Czech licence), the installed program gets
the Czech language entry; a system whose default language is Czech opens
with Czech chosen and names the installed program in Czech; without
setup.csy the window stays English."""
from harness import Session, check_equal
from setup_wizard import INSTALL_DIR, LOCALES, VERSION, make_package, start_wizard

CZECH_COMPLETION = ("Instalace byla dokončena.\r\n\r\nPoužíváte-li firewall, nezapomeňte povolit komunikaci na portu "
                    "55030 (TCP+UDP).\r\n\r\nK používání programu musíte mít uživatelský účet BEZ práv správce.\r\n\r\n"
                    "Restartovat počítač nyní?")


with Session(timeout=600) as s:
    package = make_package(s)

    s.log.info("choosing Czech re-reads the window in Czech")
    w = start_wizard(s, package)
    w.choose_language(czech=True)
    check_equal(w.d.text(w.window), f"Velmora setup (verze {VERSION})", "caption: the title stays, the format is Czech")
    check_equal([w.title(), w.text("RBInstallClient"), w.text("BNext"), w.text("BBack"), w.text("BExit")],
                ["Výběr typu instalace", "Instalovat program Velmora - Žák", "Další >", "< Zpět", "Konec"],
                "Czech texts")
    check_equal(w.d.client(w.window), (424, 320), "designed client size after the switch")
    w.screenshot("setup-cs-select")
    w.back("PLanguage")
    check_equal((w.title(), w.checked("RBCzech"), w.text("RBEnglish"), w.text("RBCzech")),
                ("Výběr jazyka", True, "Angličtina", "Čeština"), "the language page in Czech")
    w.screenshot("setup-cs-language")
    w.next("PSelect")
    w.set_classroom(0)
    w.click("BNext")
    w.answer("Chyba", "Číslo učebny musí být větší než 0", "OK")
    w.select("RBInstallClient")
    w.set_classroom(3)
    w.next("PLicense")
    check_equal(w.text("RELicense").startswith("Licenční smlouva programu Velmora"), True, "the Czech licence")
    w.screenshot("setup-cs-license")
    w.select("RBAgree")
    w.next("PDefault")
    check_equal(w.title(), "Připraveno k instalaci", "final page title")
    w.screenshot("setup-cs-default")
    w.click("BFinish")
    box = w.d.dialog(60)
    check_equal((box.caption, box.text, box.buttons), ("Potvrzení", CZECH_COMPLETION, ["Ano", "Ne"]), "completion")
    s.screenshot("setup-cs-completed")
    w.d.press(box, "Ne")
    w.ends()
    check_equal(s.reg_query(LOCALES, INSTALL_DIR + r"\velmora.exe"), "csy", "the agent's language entry")

    s.log.info("a system whose default language is Czech opens the wizard in Czech with Czech chosen")
    w = start_wizard(s, package, env={"LC_ALL": "cs_CZ.UTF-8"}, name="setup-czech-system")
    w.wait_page("PLanguage")
    check_equal((w.checked("RBCzech"), w.title(), w.text("BNext")), (True, "Výběr jazyka", "Další >"),
                "Czech from the start")
    check_equal(w.d.text(w.window), f"Velmora setup (verze {VERSION})", "the title stays English")
    w.next("PSelect")
    check_equal(w.text("LStatus"), f"Nainstalováno: Velmora - Žák (verze {VERSION})", "the installed program")
    w.screenshot("setup-cs-installed")
    w.click("BExit")
    w.answer("Potvrzení", "Chcete ukončit instalaci?", "Ano")
    w.ends()

    s.log.info("without setup.csy the window keeps its English texts")
    (package / "setup.csy").unlink()
    w = start_wizard(s, package)
    w.choose_language(czech=True)
    check_equal((w.title(), w.text("BNext")), ("Select installation type", "Next >"), "still English")
    w.select("RBInstallServer")
    w.next("PLicense")
    check_equal(w.text("RELicense").startswith("Licenční smlouva programu Velmora"), True,
                "the licence follows the chosen language, from setup itself")
    w.click("BExit")
    w.answer("Confirm", "Do you want to terminate the setup", "Yes")
    w.ends()

