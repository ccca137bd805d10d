# vorntcl/main.tcl: the demonstration front end of the VORN debugger.
#
# The debugger runs this file when it starts with windows (without --nw).  The window has
# a busy label and buttons on top, the source pane with the current line marked, the
# register pane (a Tix list), the breakpoint list (an [incr Tcl] object fed by the
# debugger's breakpoint callbacks), the console and a command entry whose lines go to
# "vorn_cmd".  Questions are message boxes; line input (the bodies of define, commands,
# while and if) is a small dialog.
#
# Divisions: the window; the console; the source pane; the register pane; the breakpoint
# list; the procedures the debugger calls; start-up.

# ---- The window ----------------------------------------------------------------------

wm title . "VORN"
vorn_cmd "set height 0"
vorn_cmd "set width 0"

frame .bar
label .bar.busy -text "Ready" -width 10 -relief sunken
pack .bar.busy -side left -padx 4 -pady 2
foreach {name command} {Run run Step step Next next Continue continue Finish finish} {
  button .bar.[string tolower $name] -text $name -command [list demo_run $command]
  pack .bar.[string tolower $name] -side left
}
button .bar.stop -text Stop -command vorn_stop
button .bar.quit -text Quit -command {destroy .}
pack .bar.stop .bar.quit -side left
pack .bar -side top -fill x

panedwindow .panes -orient horizontal
panedwindow .panes.left -orient vertical
text .panes.left.source -width 72 -height 22 -wrap none -background white
.panes.left.source tag configure current -background "#ffe070"
.panes.left.source tag configure breakpoint -foreground "#c00000"
text .panes.left.console -width 72 -height 10 -wrap word -background "#f4f4f4"
.panes.left add .panes.left.source .panes.left.console
frame .panes.right
.panes add .panes.left .panes.right
pack .panes -side top -fill both -expand 1

frame .entry
label .entry.prompt -text "(vorn)"
entry .entry.line -width 60
bind .entry.line <Return> demo_command
pack .entry.prompt -side left
pack .entry.line -side left -fill x -expand 1
pack .entry -side bottom -fill x

# ---- The console ---------------------------------------------------------------------

proc demo_console {text} {
  .panes.left.console insert end $text
  .panes.left.console see end
}

# A line typed into the entry: echoed, run, its output shown.
proc demo_command {} {
  set line [.entry.line get]
  .entry.line delete 0 end
  demo_console "(vorn) $line\n"
  catch {vorn_cmd $line} output
  demo_console $output
  demo_refresh
}

proc demo_run {command} {
  catch {vorn_cmd $command} output
  demo_console $output
  demo_refresh
}

# ---- The source pane -----------------------------------------------------------------

set demo_shown_file ""

# Shows "file" (a full name) with line "line" marked.
proc demo_show_source {file line} {
  global demo_shown_file
  set pane .panes.left.source
  if {$file ne $demo_shown_file} {
    $pane delete 1.0 end
    if {[catch {open $file} channel]} {
      $pane insert end "(no source for $file)\n"
    } else {
      set number 1
      foreach text [split [read $channel] "\n"] {
        $pane insert end [format "%4d  %s\n" $number $text]
        incr number
      }
      close $channel
    }
    set demo_shown_file $file
  }
  $pane tag remove current 1.0 end
  if {$line > 0} {
    $pane tag add current $line.0 "$line.0 lineend"
    $pane see $line.0
  }
}

proc demo_refresh_source {} {
  if {[catch {vorn_loc} where] || [lindex $where 2] eq ""} {
    # No program yet: show where main is.
    if {[catch {vorn_loc main} where]} {
      return
    }
  }
  demo_show_source [lindex $where 2] [lindex $where 3]
}

# ---- The register pane ---------------------------------------------------------------

tixScrolledHList .panes.right.registers -options {
  hlist.columns 2
  hlist.header true
  hlist.width 24
}
pack .panes.right.registers -side top -fill both -expand 1
set demo_registers [.panes.right.registers subwidget hlist]
$demo_registers header create 0 -text Register
$demo_registers header create 1 -text Value

proc demo_refresh_registers {} {
  global demo_registers
  $demo_registers delete all
  if {[catch {vorn_regnames} names] || [catch {vorn_fetch_registers x} values]} {
    return
  }
  if {[catch {vorn_changed_register_list} changed]} {
    set changed {}
  }
  set regno 0
  foreach name $names value $values {
    $demo_registers add $regno -text $name
    $demo_registers item create $regno 1 -text $value
    if {[lsearch -exact $changed $regno] >= 0} {
      $demo_registers item configure $regno 1 -text "$value *"
    }
    incr regno
  }
}

# ---- The breakpoint list -------------------------------------------------------------

itcl::class BreakpointList {
  variable listbox
  variable numbers {}

  constructor {path} {
    set listbox [listbox $path -height 6]
  }

  method widget {} { return $listbox }

  # The debugger's change of breakpoint "number" ("create", "delete" or "modify").
  method change {action number address line file} {
    set index [lsearch -exact $numbers $number]
    if {$index >= 0} {
      set numbers [lreplace $numbers $index $index]
      $listbox delete $index
    }
    if {$action eq "delete"} {
      return
    }
    set enabled 1
    if {![catch {vorn_get_breakpoint_info $number} info]} {
      set enabled [lindex $info 4]
    }
    set text [format "#%d %s:%d %s" $number [file tail $file] $line $address]
    if {!$enabled} {
      append text " (disabled)"
    }
    lappend numbers $number
    $listbox insert end $text
  }
}

label .panes.right.title -text "Breakpoints"
pack .panes.right.title -side top -anchor w
BreakpointList demo_breakpoints .panes.right.breakpoints
pack [demo_breakpoints widget] -side top -fill x

# ---- The procedures the debugger calls -----------------------------------------------

proc vorntk_tcl_fputs {text} { demo_console $text }

# Without the window (it was closed and the debugger asks whether to end the session;
# Tk's commands went with it) the answer is yes.
proc vorntk_tcl_query {question} {
  if {[catch {winfo exists .} shown] || !$shown} {
    return 1
  }
  set answer [tk_messageBox -type yesno -icon question -title "VORN" -message $question]
  return [expr {$answer eq "yes"}]
}

proc vorntk_tcl_quill_begin {text} { demo_console $text }
proc vorntk_tcl_quill_end {} {}

# One line of input, from a small dialog.
set demo_line_done 0
proc vorntk_tcl_quill {prompt} {
  global demo_line demo_line_done
  set dialog .line
  catch {destroy $dialog}
  toplevel $dialog
  wm title $dialog "VORN input"
  label $dialog.prompt -text $prompt
  entry $dialog.entry -textvariable demo_line -width 50
  button $dialog.ok -text OK -command {set demo_line_done 1}
  bind $dialog.entry <Return> {set demo_line_done 1}
  pack $dialog.prompt $dialog.entry $dialog.ok -side top -fill x
  set demo_line ""
  focus $dialog.entry
  vwait demo_line_done
  destroy $dialog
  return $demo_line
}

proc vorntk_tcl_breakpoint {action number address line file} {
  demo_breakpoints change $action $number $address $line $file
}

proc vorntk_tcl_busy {} {
  .bar.busy configure -text "Running" -background "#f08080"
  update idletasks
}

proc vorntk_tcl_idle {} {
  .bar.busy configure -text "Ready" -background [.bar.stop cget -background]
}

proc vorntk_tcl_preloop {} {
  demo_refresh
  focus .entry.line
}

# ---- Start-up ------------------------------------------------------------------------

proc demo_refresh {} {
  demo_refresh_source
  demo_refresh_registers
}
