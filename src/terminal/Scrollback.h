#pragma once

class Scrollback
{ };
